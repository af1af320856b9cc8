# The session charts (line and bar series, colours, titles) and the chart configuration controls.
qh_component(quillhaven-ui-stats-charts
  SOURCES src/ui/stats/charts/charts.cpp src/ui/stats/charts/chart_config.cpp
  DEPS quillhaven-ui-stats-plot quillhaven-state-tabs quillhaven-viewmodel-session-stats qh_imgui
  PRIVATE_DEPS krev-replay-insights-expected-values quillhaven-app-main-tabs quillhaven-app-ui-text quillhaven-i18n
               quillhaven-viewmodel-query-bar fmt::fmt)

qh_component_test(quillhaven-ui-stats-charts-tests
  SOURCES tests/ui/stats/charts/charts_test.cpp tests/ui/stats/charts/chart_config_test.cpp
  DEPS quillhaven-ui-stats-charts quillhaven-ui-stats-plot krev-replay-insights-expected-values quillhaven-app-ui-text
       quillhaven-i18n qh_imgui)

# A line chart and a bar chart drawn in a real window, kept as a PNG.
qh_component_test(quillhaven-ui-stats-charts-gui-tests XVFB
  SOURCES tests/ui/stats/charts/charts_gui_test.cpp
  DEPS quillhaven-ui-stats-charts quillhaven-app-shell quillhaven-i18n qh-test-paths qh_imgui)
