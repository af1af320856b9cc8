# The progress sink of the game-data download job: the status area's channel.
qh_component(quillhaven-data-game-data-download
  SOURCES src/data/game_data_download/progress_sinks.cpp
  DEPS quillhaven-state-task quillhaven-util-ui-channel)

qh_component_test(quillhaven-data-game-data-download-tests
  SOURCES tests/data/game_data_download/progress_sinks_test.cpp
  DEPS quillhaven-data-game-data-download)
