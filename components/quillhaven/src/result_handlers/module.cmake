# What the frame does with the results of background work, one handler per result kind, and the small
# helpers of the frame.

# The readings of outside texts alone, so their fuzz target stays small.
qh_component(quillhaven-frame-texts
  SOURCES src/result_handlers/frame_texts.cpp
  DEPS krev-core
  PRIVATE_DEPS quillhaven-cache-entry-version)

# A map's display name, for the frame and for background threads.
qh_component(quillhaven-map-name
  SOURCES src/result_handlers/map_name.cpp
  DEPS quillhaven-game-data
  PRIVATE_DEPS quillhaven-viewmodel-tactics dovuzeruro-game-params)

qh_component(quillhaven-result-handlers
  SOURCES src/result_handlers/frame_helpers.cpp src/result_handlers/game_data_results.cpp
          src/result_handlers/cache_results.cpp src/result_handlers/directory_results.cpp
  DEPS quillhaven-frame-texts quillhaven-map-name quillhaven-game-folder quillhaven-game-data quillhaven-tab-state quillhaven-task
  PRIVATE_DEPS quillhaven-workspaces quillhaven-versioned-constants quillhaven-rating-backfill quillhaven-shell-routines quillhaven-i18n
               dovuzeruro-game-params krev-core fmt::fmt spdlog::spdlog)

qh_component_test(quillhaven-result-handlers-tests
  SOURCES tests/result_handlers/frame_helpers_test.cpp tests/result_handlers/result_handlers_test.cpp
  DEPS quillhaven-result-handlers quillhaven-i18n quillhaven-game-data dovuzeruro-gettext krev-core spdlog::spdlog)

qh_fuzz_target(frame_texts SOURCES fuzz/frame_texts_fuzz.cpp DEPS quillhaven-frame-texts quillhaven-viewmodel-tactics)
