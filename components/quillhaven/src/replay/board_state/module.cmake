# A tactics board's state record, its capture points and its coordinate systems.
qh_component(quillhaven-replay-board-state
  SOURCES src/replay/board_state/board_state.cpp
  DEPS quillhaven-replay-assets quillhaven-app-textures qh-collab-client-peer qh-collab-ui-interaction
       qh-collab-ui-rendering qh-collab-ui-types)

qh_component_test(quillhaven-replay-board-state-tests
  SOURCES tests/replay/board_state/board_state_test.cpp
  DEPS quillhaven-replay-board-state)
