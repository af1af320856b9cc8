# Small helpers every part of the interface uses: readable text colours, the short workspace name, text
# labels in three weights, column headers and cells cut to fit, and sliders with their value beside them.
qh_component(quillhaven-app-ui-text
  SOURCES src/app/ui_text/contrast.cpp src/app/ui_text/workspace_name.cpp src/app/ui_text/table_header.cpp
          src/app/ui_text/value_slider.cpp
  PRIVATE_DEPS krev-core qh_imgui)

qh_component_test(quillhaven-app-ui-text-tests
  SOURCES tests/app/ui_text/contrast_test.cpp tests/app/ui_text/workspace_name_test.cpp
          tests/app/ui_text/table_header_test.cpp tests/app/ui_text/value_slider_test.cpp
  DEPS quillhaven-app-ui-text qh_imgui)

qh_fuzz_target(display_name SOURCES fuzz/display_name_fuzz.cpp DEPS quillhaven-app-ui-text krev-core)
