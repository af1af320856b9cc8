# The once-per-run personal-rating repair of the replay index.
qh_component(quillhaven-task-rating-backfill
  SOURCES src/task/rating_backfill/rating_backfill.cpp
  DEPS quillhaven-state-tab-state quillhaven-config-db quillhaven-config-index quillhaven-config-tables
  PRIVATE_DEPS krev-core krev-replay-insights-expected-values quillhaven-viewmodel-index-record spdlog::spdlog)

qh_component_test(quillhaven-task-rating-backfill-tests
  SOURCES tests/task/rating_backfill/rating_backfill_test.cpp
  DEPS quillhaven-task-rating-backfill quillhaven-config-tables krev-replay-insights-expected-values)
