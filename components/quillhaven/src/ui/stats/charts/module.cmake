# The session charts (line and bar series, colours, titles) and the chart configuration controls.
qh_component(quillhaven-ui-stats-charts
  SOURCES src/ui/stats/charts/charts.cpp
  DEPS quillhaven-ui-stats-plot quillhaven-data-session-stats qh_imgui)
