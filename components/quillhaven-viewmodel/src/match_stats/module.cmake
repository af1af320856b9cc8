qh_component(quillhaven-viewmodel-match-stats
  SOURCES src/match_stats/match_stats.cpp)

qh_component_test(quillhaven-viewmodel-match-stats-tests
  SOURCES tests/match_stats/match_stats_test.cpp
  DEPS quillhaven-viewmodel-match-stats)
