# The statistics overview: summary line, achievements strip, per-ship sections and their copy menu.
qh_component(quillhaven-ui-stats-overview
  SOURCES src/ui/stats/overview/overview.cpp
  DEPS quillhaven-data-session-stats quillhaven-state-tab-state qh_imgui)
