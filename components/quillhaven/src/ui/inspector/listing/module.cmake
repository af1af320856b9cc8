# The replay inspector's listing view, which draws the listing model of state/listing.
qh_component(quillhaven-ui-inspector-listing
  SOURCES src/ui/inspector/listing/listing_view.cpp
  DEPS quillhaven-state-listing quillhaven-state-task
  PRIVATE_DEPS quillhaven-state-tab-state quillhaven-state-replay-workspace quillhaven-state-ui-memory quillhaven-state-workspaces
               quillhaven-data-game-data quillhaven-task-replay-parser quillhaven-viewmodel-listing-row
               quillhaven-ui-inspector-listing-requests-tree quillhaven-viewmodel-formatting quillhaven-config-tables qh_imgui)

qh_component_test(quillhaven-ui-inspector-listing-tests
  SOURCES tests/ui/inspector/listing/listing_view_test.cpp
  DEPS quillhaven-ui-inspector-listing quillhaven-state-tab-state quillhaven-state-replay-workspace quillhaven-state-ui-memory
       quillhaven-data-game-data quillhaven-task-replay-parser quillhaven-i18n krev-replays qh_imgui qh-test-paths)

qh_component_test(quillhaven-ui-inspector-listing-gui-tests XVFB
  SOURCES tests/ui/inspector/listing/listing_view_gui_test.cpp
  DEPS quillhaven-ui-inspector-listing quillhaven-state-tab-state quillhaven-state-replay-workspace quillhaven-state-ui-memory
       quillhaven-data-game-data quillhaven-task-replay-parser quillhaven-app-shell quillhaven-i18n krev-replays qh_imgui
       qh-test-paths)

