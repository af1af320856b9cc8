# The armor viewer tab's state (panes and their dock); no GUI code.
qh_header_component(quillhaven-armor-viewer-state
  DEPS quillhaven-dock)
