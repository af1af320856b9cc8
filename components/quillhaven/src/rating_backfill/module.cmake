# The once-per-run personal-rating repair of the replay index.
qh_component(quillhaven-rating-backfill
  SOURCES src/rating_backfill/rating_backfill.cpp
  DEPS quillhaven-tab-state quillhaven-config-db quillhaven-config-index quillhaven-config-tables
  PRIVATE_DEPS krev-core krev-replay-insights-expected-values quillhaven-viewmodel-index-record spdlog::spdlog)

qh_component_test(quillhaven-rating-backfill-tests
  SOURCES tests/rating_backfill/rating_backfill_test.cpp
  DEPS quillhaven-rating-backfill quillhaven-config-tables krev-replay-insights-expected-values)
