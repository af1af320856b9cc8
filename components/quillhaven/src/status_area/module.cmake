# The status area of background tasks, the status row around it and the dispatch of task outcomes.
qh_component(quillhaven-status-area
  SOURCES src/status_area/status_area.cpp src/status_area/result_dispatch.cpp src/status_area/status_row.cpp
  DEPS quillhaven-task quillhaven-tab-state quillhaven-ui-channel
  PRIVATE_DEPS quillhaven-result-handlers quillhaven-download-dialog quillhaven-workspace-loads quillhaven-workspaces quillhaven-shell-routines
               quillhaven-network quillhaven-error quillhaven-i18n krev-core krev-replays qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-status-area-tests
  SOURCES tests/status_area/status_area_test.cpp tests/status_area/result_dispatch_test.cpp
  DEPS quillhaven-status-area quillhaven-download-dialog quillhaven-workspace-loads quillhaven-workspaces
       quillhaven-error quillhaven-i18n krev-core krev-replays qh_imgui spdlog::spdlog qh-test-log)

qh_component_test(quillhaven-status-area-gui-tests XVFB
  SOURCES tests/status_area/status_area_gui_test.cpp
  DEPS quillhaven-status-area quillhaven-shell quillhaven-i18n qh_imgui qh-test-paths)
