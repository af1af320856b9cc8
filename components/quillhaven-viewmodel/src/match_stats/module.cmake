qh_component(quillhaven-viewmodel-match-stats
  SOURCES src/match_stats/match_stats.cpp src/match_stats/cbor.cpp src/match_stats/player_pages.cpp
  PRIVATE_DEPS krev-core)

qh_component_test(quillhaven-viewmodel-match-stats-tests
  SOURCES tests/match_stats/match_stats_test.cpp tests/match_stats/cbor_test.cpp
  DEPS quillhaven-viewmodel-match-stats)

qh_fuzz_target(match_stats_answer
  SOURCES fuzz/match_stats_answer_fuzz.cpp
  DEPS quillhaven-viewmodel-match-stats)
