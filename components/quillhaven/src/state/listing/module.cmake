# The replay inspector's listing model: the cache of sorted and grouped entries, the row texts and their
# cache, the workspace's tab look-ups and the batch render inputs; no GUI code.
qh_component(quillhaven-state-listing
  SOURCES src/state/listing/listing_cache.cpp src/state/listing/listing_rows.cpp
          src/state/listing/workspace_tabs.cpp src/state/listing/batch_inputs.cpp
          src/state/listing/progress_line.cpp src/state/listing/preview_status.cpp
  DEPS quillhaven-state-task krev-core quillhaven-config-index quillhaven-viewmodel-listing-row quillhaven-state-dock quillhaven-state-render-options
       dovuzeruro-game-params
  PRIVATE_DEPS quillhaven-state-ui-memory quillhaven-viewmodel-formatting quillhaven-i18n)

qh_component_test(quillhaven-state-listing-tests
  SOURCES tests/state/listing/listing_cache_test.cpp tests/state/listing/listing_rows_test.cpp
          tests/state/listing/model_test.cpp
  DEPS quillhaven-state-listing quillhaven-i18n dovuzeruro-game-params)
if(QH_BUILD_TESTS)
  # The game data look-up the view model's listing tests fake too.
  target_include_directories(quillhaven-state-listing-tests PRIVATE ${CMAKE_SOURCE_DIR}/components/quillhaven-viewmodel/tests/support)
endif()
