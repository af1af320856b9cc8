# The game folder: its game data load and check, the replays-folder watcher on the host's notifications, the
# battle in progress, and the folder's events in the frame.
qh_component(quillhaven-game-folder
  SOURCES src/game_folder/game_folder.cpp src/game_folder/live_arena.cpp src/game_folder/folder_events.cpp
          src/game_folder/inotify_watcher.cpp
  DEPS quillhaven-game-data quillhaven-replay-parser quillhaven-tab-state
  PRIVATE_DEPS qh-platform quillhaven-i18n quillhaven-util quillhaven-config-paths krev-replay-insights-fire-chance
               krev-replay-insights-replay-time nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-game-folder-tests
  SOURCES tests/game_folder/game_folder_test.cpp tests/game_folder/watcher_test.cpp
  DEPS quillhaven-game-folder quillhaven-i18n krev-core)
