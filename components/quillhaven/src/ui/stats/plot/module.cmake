# The statistics tab's plot layer over ImDrawList: framed group, axes, lines, markers, bars, legend, labels.
qh_component(quillhaven-ui-stats-plot
  SOURCES src/ui/stats/plot/plot.cpp
  DEPS qh_imgui
  PRIVATE_DEPS fmt::fmt)

qh_component_test(quillhaven-ui-stats-plot-tests
  SOURCES tests/ui/stats/plot/plot_test.cpp
  DEPS quillhaven-ui-stats-plot qh_imgui)
