# The status area of background tasks, the status row around it and the dispatch of task outcomes.
qh_component(quillhaven-app-status-area
  SOURCES src/app/status_area/status_area.cpp src/app/status_area/result_dispatch.cpp src/app/status_area/status_row.cpp
  DEPS quillhaven-state-task quillhaven-state-tab-state quillhaven-util-ui-channel
  PRIVATE_DEPS quillhaven-app-task-results quillhaven-app-download-dialog quillhaven-task-workspace-loads quillhaven-state-workspaces quillhaven-app-repeated-widgets
               quillhaven-app-ui-text quillhaven-data-network quillhaven-util-error quillhaven-i18n krev-core krev-replays qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-app-status-area-tests
  SOURCES tests/app/status_area/status_area_test.cpp tests/app/status_area/result_dispatch_test.cpp
  DEPS quillhaven-app-status-area quillhaven-app-download-dialog quillhaven-task-workspace-loads quillhaven-state-workspaces
       quillhaven-util-error quillhaven-i18n krev-core krev-replays qh_imgui spdlog::spdlog qh-test-log)

qh_component_test(quillhaven-app-status-area-gui-tests XVFB
  SOURCES tests/app/status_area/status_area_gui_test.cpp
  DEPS quillhaven-app-status-area quillhaven-app-shell quillhaven-i18n qh_imgui qh-test-paths)
