# The Search tab's requests after the dock: opening a found replay in its folder's workspace, or
# rendering it to a video.
qh_component(quillhaven-ui-search-requests
  SOURCES src/ui/search/search_requests/search_requests.cpp
  DEPS quillhaven-app-shell quillhaven-state-task
  PRIVATE_DEPS krev-core quillhaven-data-game-data quillhaven-task-game-folder quillhaven-i18n quillhaven-task-replay-parser
               quillhaven-state-workspaces quillhaven-state-tab-state spdlog::spdlog)

qh_component_test(quillhaven-ui-search-requests-tests
  SOURCES tests/ui/search/search_requests/search_requests_test.cpp
  DEPS quillhaven-ui-search-requests quillhaven-boot-wiring quillhaven-app-shell quillhaven-data-game-data quillhaven-task-game-folder
       quillhaven-state-workspaces quillhaven-task-replay-parser quillhaven-i18n qh_imgui krev-core)
