qh_component(quillhaven-viewmodel-controls
  SOURCES src/controls/key_bindings.cpp
  PRIVATE_DEPS krev-core PkgConfig::PUGIXML)

qh_component_test(quillhaven-viewmodel-controls-tests
  SOURCES tests/controls/key_bindings_test.cpp
  DEPS quillhaven-viewmodel-controls)

qh_fuzz_target(replay-key-bindings
  SOURCES fuzz/replay_key_bindings_fuzz.cpp
  DEPS quillhaven-viewmodel-controls)
