# When a replay was recorded: the metadata's date-time text read in the local zone.
qh_component(krev-replay-insights-replay-time
  SOURCES src/replay_time/replay_time.cpp
  DEPS krev-core)

qh_component_test(krev-replay-insights-replay-time-tests
  SOURCES tests/replay_time/replay_time_test.cpp
  DEPS krev-replay-insights-replay-time)

# The text comes from the replay file.
qh_fuzz_target(replay_datetime SOURCES fuzz/replay_datetime_fuzz.cpp DEPS krev-replay-insights-replay-time)
