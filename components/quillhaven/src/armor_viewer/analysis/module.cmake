# The armor viewer's penetration check tooltip, a pane's click tools and shot upkeep within its frame, and
# the hookup of the analysis panel: shot ranges, removal and plate or zone isolation applied to the active pane.
qh_component(quillhaven-armor-viewer-analysis
  SOURCES src/armor_viewer/analysis/pen_check_table.cpp src/armor_viewer/analysis/analysis_hookup.cpp
          src/armor_viewer/analysis/pane_shots.cpp
  DEPS quillhaven-armor-viewer-viewport-input quillhaven-armor-common-shots quillhaven-armor-common-ship-loading
       quillhaven-state-armor-viewer quillhaven-viewmodel-armor qh_imgui
  PRIVATE_DEPS quillhaven-armor-common-shell-outcomes quillhaven-armor-viewer-ship-tree quillhaven-app-ui-text quillhaven-replay-timeline-view quillhaven-i18n dovuzeruro-game-params
               krev-core fmt::fmt)

qh_component_test(quillhaven-armor-viewer-analysis-tests
  SOURCES tests/armor_viewer/analysis/pen_check_table_test.cpp tests/armor_viewer/analysis/analysis_hookup_test.cpp
          tests/armor_viewer/analysis/pane_shots_test.cpp
  DEPS quillhaven-armor-viewer-analysis qh_imgui)

qh_component_test(quillhaven-armor-viewer-analysis-gui-tests XVFB
  SOURCES tests/armor_viewer/analysis/analysis_window_test.cpp
  DEPS quillhaven-armor-viewer-analysis quillhaven-armor-viewer-pane-view quillhaven-armor-viewer-tab
       quillhaven-boot-wiring quillhaven-app-shell quillhaven-app-textures-gl quillhaven-viewport-3d
       quillhaven-data-game-data quillhaven-i18n quillhaven-config-tables quillhaven-config-db qh_imgui krev-core)
