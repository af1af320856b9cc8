qh_component(quillhaven-viewmodel-listing-row
  SOURCES src/listing_row/header_summary.cpp src/listing_row/listing_row.cpp
  DEPS krev-replays dovuzeruro-game-params krev-core
  PRIVATE_DEPS krev-replay-insights-replay-time quillhaven-viewmodel-formatting)

qh_component_test(quillhaven-viewmodel-listing-row-tests
  SOURCES tests/listing_row/listing_row_test.cpp
  DEPS quillhaven-viewmodel-listing-row quillhaven-viewmodel-formatting quillhaven-i18n krev-replay-insights-replay-time)
