qh_component(quillhaven-viewmodel-tactics
  SOURCES src/tactics/preset.cpp src/tactics/storage.cpp src/tactics/naming.cpp src/tactics/annotation.cpp
  DEPS quillhaven-config-paths krev-replay-insights-cap-layout dovuzeruro-game-params qh-collab-protocol-annotation
  PRIVATE_DEPS quillhaven-config-containment krev-core)

qh_component_test(quillhaven-viewmodel-tactics-tests
  SOURCES tests/tactics/preset_test.cpp tests/tactics/storage_test.cpp tests/tactics/naming_test.cpp
    tests/tactics/annotation_test.cpp
  DEPS quillhaven-viewmodel-tactics)

qh_fuzz_target(tactics-preset
  SOURCES fuzz/tactics_preset_fuzz.cpp
  DEPS quillhaven-viewmodel-tactics)

# Preset names turned into file names, and the folder listing.
qh_fuzz_target(tactics-storage
  SOURCES fuzz/tactics_storage_fuzz.cpp
  DEPS quillhaven-viewmodel-tactics krev-core)
