# The widget that draws a dock layout of state/dock with ImGui (widget_impl.hpp, included only where a dock
# is shown).
qh_header_component(quillhaven-app-dock DEPS quillhaven-state-dock)

qh_component_test(quillhaven-app-dock-tests
  SOURCES tests/app/dock/widget_test.cpp
  DEPS quillhaven-app-dock qh_imgui)
