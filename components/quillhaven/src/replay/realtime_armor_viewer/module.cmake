# The realtime armor viewer: the followed ship, its per-frame update, the incoming salvos and their analysis.
qh_component(quillhaven-replay-realtime-armor-viewer
  SOURCES src/replay/realtime_armor_viewer/viewer.cpp src/replay/realtime_armor_viewer/analysis.cpp
          src/replay/realtime_armor_viewer/salvo_log.cpp
          src/replay/realtime_armor_viewer/window_panels.cpp
  DEPS quillhaven-armor-common-armor-viewer-state quillhaven-armor-common-ship-loading quillhaven-armor-common-shots quillhaven-data-game-data
       quillhaven-replay-window quillhaven-util-threads quillhaven-config-settings quillhaven-viewmodel-armor
  PRIVATE_DEPS krev-core spdlog::spdlog qh_imgui quillhaven-i18n quillhaven-app-repeated-widgets)

qh_component_test(quillhaven-replay-realtime-armor-viewer-tests
  SOURCES tests/replay/realtime_armor_viewer/viewer_test.cpp
  DEPS quillhaven-replay-realtime-armor-viewer dovuzeruro-game-params dovuzeruro-data)
