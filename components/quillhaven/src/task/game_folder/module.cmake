# The game folder: its game data load and check, the replays-folder watcher on the host's notifications, the
# battle in progress, and the folder's events in the frame.
qh_component(quillhaven-task-game-folder
  SOURCES src/task/game_folder/game_folder.cpp src/task/game_folder/live_arena.cpp src/task/game_folder/folder_events.cpp
          src/task/game_folder/inotify_watcher.cpp
  DEPS quillhaven-data-game-data quillhaven-task-replay-parser quillhaven-state-tab-state
  PRIVATE_DEPS qh-platform quillhaven-i18n quillhaven-util-threads quillhaven-config-paths krev-replay-insights-fire-chance
               krev-replay-insights-replay-time nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-task-game-folder-tests
  SOURCES tests/task/game_folder/game_folder_test.cpp tests/task/game_folder/watcher_test.cpp
  DEPS quillhaven-task-game-folder quillhaven-i18n krev-core)
