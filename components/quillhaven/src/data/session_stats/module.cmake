# The session statistics: adding, ordering and selecting games, and their aggregates.
qh_component(quillhaven-data-session-stats
  SOURCES src/data/session_stats/session_stats.cpp
  DEPS quillhaven-state-tabs quillhaven-viewmodel-session-stats
  PRIVATE_DEPS dovuzeruro-game-params)

qh_component_test(quillhaven-data-session-stats-tests
  SOURCES tests/data/session_stats/session_stats_test.cpp
  DEPS quillhaven-data-session-stats dovuzeruro-game-params)
