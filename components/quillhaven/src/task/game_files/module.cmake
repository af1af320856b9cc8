# Background work on a game build's files: content search, the assets.bin listing, camouflage decoding.
qh_component(quillhaven-task-game-files
  SOURCES src/task/game_files/game_file_threads.cpp
  DEPS quillhaven-util-ui-channel quillhaven-viewmodel-unpacker dovuzeruro-data dovuzeruro-export
  PRIVATE_DEPS quillhaven-util-threads krev-core PkgConfig::RE2)

qh_component_test(quillhaven-task-game-files-tests
  SOURCES tests/task/game_files/game_file_threads_test.cpp
  DEPS quillhaven-task-game-files quillhaven-util-threads dovuzeruro-data)
