# Background work on a game build's files: content search, the assets.bin listing, camouflage decoding.
qh_component(quillhaven-game-file-threads
  SOURCES src/game_file_threads/game_file_threads.cpp
  DEPS quillhaven-ui-channel quillhaven-viewmodel-unpacker dovuzeruro-data
  PRIVATE_DEPS quillhaven-util krev-core PkgConfig::RE2)

qh_component_test(quillhaven-game-file-threads-tests
  SOURCES tests/game_file_threads/game_file_threads_test.cpp
  DEPS quillhaven-game-file-threads quillhaven-util dovuzeruro-data)
