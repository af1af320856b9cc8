# The grouped replay tree's selection rules (no GUI code).
qh_component(quillhaven-ui-inspector-listing-requests-tree
  SOURCES src/ui/inspector/listing_requests/tree_body.cpp
  DEPS quillhaven-state-listing quillhaven-state-ui-memory)

# The open and render requests that the replay listing carries out after its rows.
qh_component(quillhaven-ui-inspector-listing-requests
  SOURCES src/ui/inspector/listing_requests/listing_requests.cpp
  DEPS quillhaven-ui-inspector-listing-requests-tree quillhaven-state-listing quillhaven-state-tab-state quillhaven-state-task
       quillhaven-data-game-data
  PRIVATE_DEPS quillhaven-state-replay-workspace quillhaven-task-replay-parser quillhaven-state-workspaces quillhaven-task-game-folder
               quillhaven-state-ui-memory quillhaven-i18n krev-core spdlog::spdlog)

# Their ports in the program, with the replay menus' clipboard and file manager.
qh_component(quillhaven-ui-inspector-listing-requests-app
  SOURCES src/ui/inspector/listing_requests/program_ports.cpp
  DEPS quillhaven-ui-inspector-listing-requests quillhaven-ui-inspector-listing quillhaven-ui-inspector-report-texts qh-platform
       quillhaven-app-clipboard
  PRIVATE_DEPS quillhaven-ui-inspector-hover-preview quillhaven-replay-view-painter quillhaven-app-shell quillhaven-replay-session-steps quillhaven-replay-export-threads quillhaven-app-frame-windows quillhaven-replay-video-export
               quillhaven-ui-inspector-results-table quillhaven-ui-inspector-results-rows
               quillhaven-app-menus krev-core qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-ui-inspector-listing-requests-tests
  SOURCES tests/ui/inspector/listing_requests/tree_body_test.cpp tests/ui/inspector/listing_requests/listing_requests_test.cpp
          tests/ui/inspector/listing_requests/program_ports_test.cpp tests/ui/inspector/listing_requests/tree_view_test.cpp
  DEPS quillhaven-ui-inspector-listing-requests quillhaven-ui-inspector-listing-requests-app quillhaven-ui-inspector-listing quillhaven-state-tab-state
       quillhaven-state-replay-workspace quillhaven-task-replay-parser quillhaven-state-ui-memory quillhaven-data-game-data
       quillhaven-app-frame-windows quillhaven-app-shell quillhaven-replay-session-steps quillhaven-i18n krev-replays qh_imgui
       qh-test-paths)

qh_component_test(quillhaven-ui-inspector-listing-requests-gui-tests XVFB
  SOURCES tests/ui/inspector/listing_requests/listing_tree_gui_test.cpp
  DEPS quillhaven-ui-inspector-listing-requests-app quillhaven-ui-inspector-listing quillhaven-state-tab-state quillhaven-state-replay-workspace
       quillhaven-state-ui-memory quillhaven-data-game-data quillhaven-app-shell quillhaven-i18n krev-replays qh_imgui qh-test-paths)
