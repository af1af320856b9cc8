# The progress sinks of the game-data batch download: the status area's channel and the clan-history record.
qh_component(quillhaven-data-game-data-download
  SOURCES src/data/game_data_download/progress_sinks.cpp
  DEPS quillhaven-integrations-sharing quillhaven-state-task quillhaven-util-ui-channel)

qh_component_test(quillhaven-data-game-data-download-tests
  SOURCES tests/data/game_data_download/progress_sinks_test.cpp
  DEPS quillhaven-data-game-data-download)
