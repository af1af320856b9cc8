# The realtime armor viewer: the followed ship, its per-frame update, the incoming salvos and their analysis.
qh_component(quillhaven-replay-realtime-armor-viewer
  SOURCES src/replay/realtime_armor_viewer/viewer.cpp src/replay/realtime_armor_viewer/analysis.cpp
          src/replay/realtime_armor_viewer/salvo_log.cpp src/replay/realtime_armor_viewer/shell_details.cpp
          src/replay/realtime_armor_viewer/window_panels.cpp
  DEPS quillhaven-armor-common-armor-viewer-state quillhaven-armor-common-ship-loading quillhaven-armor-common-shots
       quillhaven-data-game-data quillhaven-viewport-3d quillhaven-state-armor-viewer
       quillhaven-replay-window quillhaven-util-threads quillhaven-config-settings quillhaven-viewmodel-armor
  PRIVATE_DEPS krev-core krev-replay-insights-fire-chance quillhaven-armor-common-shell-outcomes
               quillhaven-replay-timeline-view fmt::fmt spdlog::spdlog qh_imgui quillhaven-i18n
               quillhaven-app-repeated-widgets quillhaven-app-ui-text)

qh_component_test(quillhaven-replay-realtime-armor-viewer-tests
  SOURCES tests/replay/realtime_armor_viewer/viewer_test.cpp
  DEPS quillhaven-replay-realtime-armor-viewer dovuzeruro-game-params dovuzeruro-data)

# The salvo log, the hit analysis and the shell details.
qh_component_test(quillhaven-replay-realtime-armor-viewer-salvo-tests
  SOURCES tests/replay/realtime_armor_viewer/analysis_test.cpp tests/replay/realtime_armor_viewer/salvo_log_test.cpp
          tests/replay/realtime_armor_viewer/salvo_panel_test.cpp tests/replay/realtime_armor_viewer/shell_details_test.cpp
  DEPS quillhaven-replay-realtime-armor-viewer quillhaven-i18n qh_imgui)

# The panel in a real window, written as a PNG.
qh_component_test(quillhaven-replay-realtime-armor-viewer-salvo-gui-tests XVFB
  SOURCES tests/replay/realtime_armor_viewer/salvo_log_gui_test.cpp
  DEPS quillhaven-replay-realtime-armor-viewer quillhaven-app-shell quillhaven-app-gui-setup quillhaven-i18n qh_imgui)
