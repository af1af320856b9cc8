# The label of a replay, for renderer windows and the file names of video exports.
qh_component(quillhaven-replay-label
  SOURCES src/replay/label/replay_label.cpp
  DEPS krev-replays krev-core
  PRIVATE_DEPS fmt::fmt)

qh_component_test(quillhaven-replay-label-tests
  SOURCES tests/replay/label/replay_label_test.cpp
  DEPS quillhaven-replay-label quillhaven-config-settings)

qh_fuzz_target(replay_texts SOURCES fuzz/replay_texts_fuzz.cpp DEPS quillhaven-replay-label)
qh_fuzz_target(replay_meta_labels SOURCES fuzz/replay_meta_labels_fuzz.cpp
  DEPS quillhaven-replay-label quillhaven-viewmodel-listing-row dovuzeruro-game-params)
