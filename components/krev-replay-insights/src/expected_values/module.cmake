# Expected values per ship from the player-statistics website, and the personal rating band.
qh_component(krev-replay-insights-expected-values
  SOURCES src/expected_values/expected_values.cpp
  DEPS krev-core
  PRIVATE_DEPS nlohmann_json::nlohmann_json)

qh_component_test(krev-replay-insights-expected-values-tests
  SOURCES tests/expected_values/expected_values_test.cpp
  DEPS krev-replay-insights-expected-values)

# The document is downloaded.
qh_fuzz_target(expected_values SOURCES fuzz/expected_values_fuzz.cpp DEPS krev-replay-insights-expected-values)
