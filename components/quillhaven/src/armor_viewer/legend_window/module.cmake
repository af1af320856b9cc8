# The armor viewer tab's thickness legend window, its visibility, folding and place kept in the stored
# armor viewer defaults.
qh_component(quillhaven-armor-viewer-legend-window
  SOURCES src/armor_viewer/legend_window/legend_window.cpp
  DEPS quillhaven-state-records dovuzeruro-game-params-ttx
  PRIVATE_DEPS krev-core quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-armor-viewer-legend-window-tests
  SOURCES tests/armor_viewer/legend_window/legend_window_test.cpp
  DEPS quillhaven-armor-viewer-legend-window quillhaven-i18n qh_imgui)
