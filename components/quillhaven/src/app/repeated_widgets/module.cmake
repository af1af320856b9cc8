# Small routines of the shell: builds to repair, three repeated GUI elements and the wrapping row of toolbars.
qh_component(quillhaven-app-repeated-widgets
  SOURCES src/app/repeated_widgets/repeated_widgets.cpp
  DEPS quillhaven-state-task
  PRIVATE_DEPS quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-app-repeated-widgets-tests
  SOURCES tests/app/repeated_widgets/repeated_widgets_test.cpp
  DEPS quillhaven-app-repeated-widgets quillhaven-i18n qh_imgui)
