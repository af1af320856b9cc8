qh_component(quillhaven-viewmodel-stream-sniper
  SOURCES src/stream_sniper/stream_sniper.cpp
  DEPS krev-core)

qh_component_test(quillhaven-viewmodel-stream-sniper-tests
  SOURCES tests/stream_sniper/stream_sniper_test.cpp
  DEPS quillhaven-viewmodel-stream-sniper)
