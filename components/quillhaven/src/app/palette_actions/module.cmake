# The command palette's actions that need no window: the newest log file and the upload's replay list.
qh_component(quillhaven-app-palette-actions
  SOURCES src/app/palette_actions/palette_actions.cpp
  DEPS quillhaven-state-tab-state
  PRIVATE_DEPS krev-core qh-platform quillhaven-i18n fmt::fmt)

qh_component_test(quillhaven-app-palette-actions-tests
  SOURCES tests/app/palette_actions/palette_actions_test.cpp
  DEPS quillhaven-app-palette-actions quillhaven-i18n)
