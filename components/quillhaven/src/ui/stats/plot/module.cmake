# The statistics tab's plot layer over ImDrawList: framed group, axes, lines, markers, bars, legend, labels.
qh_component(quillhaven-ui-stats-plot
  SOURCES src/ui/stats/plot/plot.cpp
  DEPS qh_imgui)
