# Tactics boards: the board and its window, the map view and its input, the paint menu and edit popups,
# the map, mode and preset controls, and the replay scan that learns capture-point layouts.
qh_component(quillhaven-replay-tactics
  SOURCES src/replay/tactics/tactics_viewport.cpp src/replay/tactics/board.cpp src/replay/tactics/map_view.cpp
          src/replay/tactics/paint_menu.cpp src/replay/tactics/board_controls.cpp
          src/replay/tactics/board_choices.cpp src/replay/tactics/board_presets.cpp src/replay/tactics/cap_scan.cpp
  DEPS quillhaven-replay-session-steps quillhaven-replay-board-state quillhaven-util-ui-channel
       quillhaven-config-settings quillhaven-viewmodel-tactics quillhaven-task-cap-layout quillhaven-util-threads
  PRIVATE_DEPS quillhaven-app-map-name quillhaven-app-repeated-widgets quillhaven-replay-view
               quillhaven-task-directory-walk krev-replays krev-replay-insights-cap-layout dovuzeruro-data
               quillhaven-config-tables qh_imgui krev-core spdlog::spdlog)

qh_component_test(quillhaven-replay-tactics-tests
  SOURCES tests/replay/tactics/tactics_viewport_test.cpp
  DEPS quillhaven-replay-tactics qh_imgui)

# A board's window on screen.
qh_component_test(quillhaven-replay-tactics-gui-tests XVFB
  SOURCES tests/replay/tactics/tactics_viewport_gui_test.cpp
  DEPS quillhaven-replay-tactics quillhaven-app-shell qh_imgui)

# The map and mode choice, presets and the replay scan.
qh_component_test(quillhaven-replay-tactics-data-tests
  SOURCES tests/replay/tactics/board_choices_test.cpp tests/replay/tactics/board_presets_test.cpp
          tests/replay/tactics/cap_scan_test.cpp
  DEPS quillhaven-replay-tactics quillhaven-app-map-name dovuzeruro-data krev-core qh_imgui
       quillhaven-task-replay-parser quillhaven-data-game-data quillhaven-state-task quillhaven-config-db
       quillhaven-config-tables krev-replay-insights-cap-layout)

# The bottom row's controls on screen.
qh_component_test(quillhaven-replay-tactics-data-gui-tests XVFB
  SOURCES tests/replay/tactics/board_controls_gui_test.cpp
  DEPS quillhaven-replay-tactics quillhaven-app-shell quillhaven-task-replay-parser quillhaven-data-game-data
       quillhaven-state-task qh_imgui)
