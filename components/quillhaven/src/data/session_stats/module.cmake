# The session statistics: adding, ordering and selecting games, and their aggregates.
qh_component(quillhaven-data-session-stats
  SOURCES src/data/session_stats/session_stats.cpp
  DEPS quillhaven-state-tabs quillhaven-viewmodel-session-stats)
