# The armor viewer tab's state (panes and their dock); no GUI code.
qh_header_component(quillhaven-state-armor-viewer
  DEPS quillhaven-state-dock)
