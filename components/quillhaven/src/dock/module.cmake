# The dock layer: the layout model and its operations (no GUI code), and the widget that draws a layout
# with ImGui (widget_impl.hpp, included only where a dock is shown).
qh_header_component(quillhaven-dock)

qh_component_test(quillhaven-dock-tests
  SOURCES tests/dock/ops_test.cpp tests/dock/widget_test.cpp
  DEPS quillhaven-dock qh_imgui)
