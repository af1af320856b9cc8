# The state of the armor viewer's panes and of its tab: pane records with their viewports, loaded ships
# and job ends, shared by the armor viewer tab and the realtime armor view; no GUI code.
qh_component(quillhaven-armor-common-armor-viewer-state
  SOURCES src/armor_common/armor_viewer_state/armor_viewer_state.cpp
  DEPS quillhaven-state-armor-viewer quillhaven-state-dock quillhaven-viewport-3d quillhaven-task-game-files
       quillhaven-util-ui-channel quillhaven-util-threads quillhaven-armor-common-splash dovuzeruro-export
       dovuzeruro-game-params quillhaven-viewmodel-armor quillhaven-config-tables dovuzeruro-ballistics
  PRIVATE_DEPS quillhaven-state-tab-state)

qh_component_test(quillhaven-armor-common-armor-viewer-state-tests
  SOURCES tests/armor_common/armor_viewer_state/armor_pane_test.cpp
  DEPS quillhaven-armor-common-armor-viewer-state quillhaven-state-tab-state)
