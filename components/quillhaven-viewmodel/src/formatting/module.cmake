qh_component(quillhaven-viewmodel-formatting
  SOURCES src/formatting/translate.cpp src/formatting/grouping.cpp
  DEPS krev-core
  PRIVATE_DEPS quillhaven-i18n)

qh_component_test(quillhaven-viewmodel-formatting-tests
  SOURCES tests/formatting/formatting_test.cpp
  DEPS quillhaven-viewmodel-formatting quillhaven-i18n)

qh_fuzz_target(grouping_locale SOURCES fuzz/grouping_locale_fuzz.cpp DEPS quillhaven-viewmodel-formatting)
