# The dock layout model and its operations; no GUI code.

qh_header_component(quillhaven-state-dock)

qh_component_test(quillhaven-state-dock-tests
  SOURCES tests/state/dock/ops_test.cpp
  DEPS quillhaven-state-dock)
