# The armor viewer's window "Analysis": the comparison list with IFHE, the active pane's shots with their
# shell outcomes plate by plate, and its splash test against the compared HE and SAP shells.
qh_component(quillhaven-armor-viewer-analysis-window
  SOURCES src/armor_viewer/analysis_window/analysis_window.cpp src/armor_viewer/analysis_window/trajectory_tab.cpp
          src/armor_viewer/analysis_window/analysis_widgets.cpp
  DEPS quillhaven-armor-viewer-analysis quillhaven-armor-viewer-tab quillhaven-state-palette quillhaven-viewmodel-armor
       quillhaven-armor-common-shell-outcomes quillhaven-armor-common-splash qh_imgui
  PRIVATE_DEPS quillhaven-app-dock quillhaven-app-ui-text quillhaven-replay-timeline-view quillhaven-i18n
               dovuzeruro-game-params krev-core fmt::fmt)

qh_component_test(quillhaven-armor-viewer-analysis-window-tests
  SOURCES tests/armor_viewer/analysis_window/analysis_window_test.cpp
  DEPS quillhaven-armor-viewer-analysis-window quillhaven-armor-viewer-tab quillhaven-i18n dovuzeruro-game-params qh_imgui)

qh_component_test(quillhaven-armor-viewer-analysis-window-gui-tests XVFB
  SOURCES tests/armor_viewer/analysis_window/analysis_window_gui_test.cpp
  DEPS quillhaven-armor-viewer-analysis-window quillhaven-armor-viewer-pane-view quillhaven-armor-viewer-tab
       quillhaven-boot-wiring quillhaven-app-shell quillhaven-app-textures-gl quillhaven-viewport-3d
       quillhaven-data-game-data quillhaven-i18n quillhaven-config-tables quillhaven-config-db qh_imgui krev-core
       fmt::fmt)
