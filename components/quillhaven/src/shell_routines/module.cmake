# Small routines of the shell: builds to repair and three repeated GUI elements.
qh_component(quillhaven-shell-routines
  SOURCES src/shell_routines/shell_routines.cpp
  DEPS quillhaven-task
  PRIVATE_DEPS quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-shell-routines-tests
  SOURCES tests/shell_routines/shell_routines_test.cpp
  DEPS quillhaven-shell-routines quillhaven-i18n qh_imgui)
