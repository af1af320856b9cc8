qh_component(quillhaven-viewmodel-session-stats
  SOURCES src/session_stats/session_stats.cpp
  DEPS krev-replay-insights-expected-values
  PRIVATE_DEPS quillhaven-viewmodel-formatting fmt::fmt)

qh_component_test(quillhaven-viewmodel-session-stats-tests
  SOURCES tests/session_stats/session_stats_test.cpp
  DEPS quillhaven-viewmodel-session-stats)
