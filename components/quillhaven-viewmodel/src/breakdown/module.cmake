qh_component(quillhaven-viewmodel-breakdown
  SOURCES src/breakdown/breakdown.cpp
  DEPS quillhaven-viewmodel-session-stats
  PRIVATE_DEPS quillhaven-viewmodel-formatting krev-core fmt::fmt)

qh_component_test(quillhaven-viewmodel-breakdown-tests
  SOURCES tests/breakdown/breakdown_test.cpp
  DEPS quillhaven-viewmodel-breakdown)
