# The records of the working state that are persisted: tabs, workspaces, docks and the armor viewer.
qh_header_component(quillhaven-state-records
  DEPS quillhaven-state-tabs quillhaven-state-dock quillhaven-state-render-options quillhaven-state-armor-viewer)
