# The command palette's actions that need no window: the newest log file and the upload's replay list.
qh_component(quillhaven-palette-actions
  SOURCES src/palette_actions/palette_actions.cpp
  DEPS quillhaven-tab-state
  PRIVATE_DEPS krev-core qh-platform quillhaven-i18n fmt::fmt)

qh_component_test(quillhaven-palette-actions-tests
  SOURCES tests/palette_actions/palette_actions_test.cpp
  DEPS quillhaven-palette-actions quillhaven-i18n)
