qh_component(dovuzeruro-pickle
  SOURCES src/pickle/value.cpp src/pickle/reader.cpp
  DEPS krev-core)

qh_component_test(dovuzeruro-pickle-tests
  SOURCES tests/pickle/reader_test.cpp
  DEPS dovuzeruro-pickle)
