# The Search tab's requests after the dock: opening a found replay in its folder's workspace, or
# rendering it to a video.
qh_component(quillhaven-search-requests
  SOURCES src/search_requests/search_requests.cpp
  DEPS quillhaven-shell quillhaven-task
  PRIVATE_DEPS krev-core quillhaven-game-data quillhaven-game-folder quillhaven-i18n quillhaven-replay-parser
               quillhaven-workspaces quillhaven-tab-state spdlog::spdlog)

qh_component_test(quillhaven-search-requests-tests
  SOURCES tests/search_requests/search_requests_test.cpp
  DEPS quillhaven-search-requests quillhaven-app-services quillhaven-shell quillhaven-game-data quillhaven-game-folder
       quillhaven-workspaces quillhaven-replay-parser quillhaven-i18n qh_imgui krev-core)
