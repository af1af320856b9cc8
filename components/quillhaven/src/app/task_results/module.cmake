# What the frame does with the results of background work, one handler per result kind, and the small
# helpers of the frame.

# The readings of outside texts alone, so their fuzz target stays small.
qh_component(quillhaven-app-frame-texts
  SOURCES src/app/task_results/frame_texts.cpp
  DEPS krev-core
  PRIVATE_DEPS quillhaven-data-cache-entry-version)

# A map's display name, for the frame and for background threads.
qh_component(quillhaven-app-map-name
  SOURCES src/app/task_results/map_name.cpp
  DEPS quillhaven-data-game-data
  PRIVATE_DEPS quillhaven-viewmodel-tactics dovuzeruro-game-params)

qh_component(quillhaven-app-task-results
  SOURCES src/app/task_results/frame_helpers.cpp src/app/task_results/game_data_results.cpp
          src/app/task_results/cache_results.cpp src/app/task_results/directory_results.cpp
  DEPS quillhaven-app-frame-texts quillhaven-app-map-name quillhaven-task-game-folder quillhaven-data-game-data quillhaven-state-tab-state quillhaven-state-task
  PRIVATE_DEPS quillhaven-state-workspaces quillhaven-data-versioned-constants quillhaven-task-rating-backfill quillhaven-app-repeated-widgets quillhaven-i18n
               dovuzeruro-game-params krev-core fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-app-task-results-tests
  SOURCES tests/app/task_results/frame_helpers_test.cpp tests/app/task_results/task_results_test.cpp
  DEPS quillhaven-app-task-results quillhaven-i18n quillhaven-data-game-data dovuzeruro-gettext krev-core spdlog::spdlog)

qh_fuzz_target(frame_texts SOURCES fuzz/frame_texts_fuzz.cpp DEPS quillhaven-app-frame-texts quillhaven-viewmodel-tactics)
