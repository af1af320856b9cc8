# How the armor analysis words what a shell did along a shot line; no GUI code.
qh_component(quillhaven-armor-common-shell-outcomes
  SOURCES src/armor_common/shell_outcomes/shell_outcomes.cpp
  DEPS quillhaven-armor-common-armor-viewer-state quillhaven-state-armor-viewer dovuzeruro-ballistics
  PRIVATE_DEPS quillhaven-viewmodel-armor quillhaven-i18n fmt::fmt)

qh_component_test(quillhaven-armor-common-shell-outcomes-tests
  SOURCES tests/armor_common/shell_outcomes/shell_outcomes_test.cpp
  DEPS quillhaven-armor-common-shell-outcomes)
