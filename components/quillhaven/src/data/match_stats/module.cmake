# The build site's match-statistics client.
qh_component(quillhaven-data-match-stats
  SOURCES src/data/match_stats/client.cpp
  DEPS krev-data-mgr-http quillhaven-viewmodel-match-stats
  PRIVATE_DEPS krev-core PkgConfig::CURL spdlog::spdlog)

qh_component_test(quillhaven-data-match-stats-tests
  SOURCES tests/data/match_stats/client_test.cpp
  DEPS quillhaven-data-match-stats qh-test-python-server)
