# The replay inspector's listing: the cache of sorted and grouped entries, the row texts and their cache, the
# workspace's tab look-ups and the batch render inputs (no GUI code), and the listing view that draws them.
qh_component(quillhaven-replay-listing-model
  SOURCES src/replay_listing/listing_cache.cpp src/replay_listing/listing_rows.cpp
          src/replay_listing/workspace_tabs.cpp src/replay_listing/batch_inputs.cpp
          src/replay_listing/progress_line.cpp src/replay_listing/preview_status.cpp
  DEPS quillhaven-task krev-core quillhaven-config-index quillhaven-viewmodel-listing-row quillhaven-dock quillhaven-replay
       dovuzeruro-game-params
  PRIVATE_DEPS quillhaven-ui-memory quillhaven-viewmodel-formatting)

qh_component_test(quillhaven-replay-listing-model-tests
  SOURCES tests/replay_listing/listing_cache_test.cpp tests/replay_listing/listing_rows_test.cpp
          tests/replay_listing/model_test.cpp
  DEPS quillhaven-replay-listing-model quillhaven-i18n dovuzeruro-game-params)

qh_component(quillhaven-replay-listing
  SOURCES src/replay_listing/listing_view.cpp
  DEPS quillhaven-replay-listing-model quillhaven-task
  PRIVATE_DEPS quillhaven-tab-state quillhaven-replay-workspace quillhaven-ui-memory quillhaven-workspaces
               quillhaven-game-data quillhaven-replay-parser quillhaven-viewmodel-listing-row
               quillhaven-listing-requests-tree quillhaven-viewmodel-formatting qh_imgui)

qh_component_test(quillhaven-replay-listing-tests
  SOURCES tests/replay_listing/listing_view_test.cpp
  DEPS quillhaven-replay-listing quillhaven-tab-state quillhaven-replay-workspace quillhaven-ui-memory
       quillhaven-game-data quillhaven-replay-parser quillhaven-i18n krev-replays qh_imgui qh-test-paths)

qh_component_test(quillhaven-replay-listing-gui-tests XVFB
  SOURCES tests/replay_listing/listing_view_gui_test.cpp
  DEPS quillhaven-replay-listing quillhaven-tab-state quillhaven-replay-workspace quillhaven-ui-memory
       quillhaven-game-data quillhaven-replay-parser quillhaven-shell quillhaven-i18n krev-replays qh_imgui
       qh-test-paths)
