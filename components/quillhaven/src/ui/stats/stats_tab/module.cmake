# The Stats tab: its frame and inner dock, the filter bar, the chart toolbar and the chart image copy.
qh_component(quillhaven-ui-stats-stats-tab
  SOURCES src/ui/stats/stats_tab/stats_tab.cpp
  DEPS quillhaven-ui-stats-charts quillhaven-ui-stats-overview quillhaven-state-tab-state quillhaven-app-main-tabs qh_imgui)
