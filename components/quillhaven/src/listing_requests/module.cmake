# The grouped replay tree's selection rules (no GUI code).
qh_component(quillhaven-listing-requests-tree
  SOURCES src/listing_requests/tree_body.cpp
  DEPS quillhaven-replay-listing-model quillhaven-ui-memory)

# The open and render requests that the replay listing carries out after its rows.
qh_component(quillhaven-listing-requests
  SOURCES src/listing_requests/listing_requests.cpp
  DEPS quillhaven-listing-requests-tree quillhaven-replay-listing-model quillhaven-tab-state quillhaven-task
       quillhaven-game-data
  PRIVATE_DEPS quillhaven-replay-workspace quillhaven-replay-parser quillhaven-workspaces quillhaven-game-folder
               quillhaven-ui-memory quillhaven-i18n krev-core spdlog::spdlog)

# Their ports in the program, with the replay menus' clipboard and file manager.
qh_component(quillhaven-listing-requests-app
  SOURCES src/listing_requests/program_ports.cpp
  DEPS quillhaven-listing-requests quillhaven-replay-listing quillhaven-report-texts qh-platform
       quillhaven-clipboard-handoff
  PRIVATE_DEPS quillhaven-listing-preview quillhaven-shell quillhaven-session-steps quillhaven-export-threads quillhaven-frame-windows quillhaven-video-export
               quillhaven-results-table quillhaven-results-rows
               quillhaven-menus krev-core qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-listing-requests-tests
  SOURCES tests/listing_requests/tree_body_test.cpp tests/listing_requests/listing_requests_test.cpp
          tests/listing_requests/program_ports_test.cpp tests/listing_requests/tree_view_test.cpp
  DEPS quillhaven-listing-requests quillhaven-listing-requests-app quillhaven-replay-listing quillhaven-tab-state
       quillhaven-replay-workspace quillhaven-replay-parser quillhaven-ui-memory quillhaven-game-data
       quillhaven-frame-windows quillhaven-shell quillhaven-session-steps quillhaven-i18n krev-replays qh_imgui
       qh-test-paths)

qh_component_test(quillhaven-listing-requests-gui-tests XVFB
  SOURCES tests/listing_requests/listing_tree_gui_test.cpp
  DEPS quillhaven-listing-requests-app quillhaven-replay-listing quillhaven-tab-state quillhaven-replay-workspace
       quillhaven-ui-memory quillhaven-game-data quillhaven-shell quillhaven-i18n krev-replays qh_imgui qh-test-paths)
