# The self-update window: one view per state of the update, with its buttons.
qh_component(quillhaven-ui-update-window
  SOURCES src/ui/update_window/update_window.cpp)
