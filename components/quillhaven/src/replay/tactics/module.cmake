# Tactics boards: the board and its window, the map view and its input, the paint menu and edit popups,
# the map, mode and preset controls, and the replay scan that learns capture-point layouts.
qh_component(quillhaven-replay-tactics
  SOURCES src/replay/tactics/tactics_viewport.cpp src/replay/tactics/board.cpp src/replay/tactics/map_view.cpp
          src/replay/tactics/paint_menu.cpp src/replay/tactics/menu_values.cpp src/replay/tactics/board_controls.cpp
          src/replay/tactics/board_window.cpp
          src/replay/tactics/map_layout.cpp src/replay/tactics/map_input.cpp
          src/replay/tactics/board_choices.cpp src/replay/tactics/board_presets.cpp src/replay/tactics/cap_scan.cpp
  DEPS quillhaven-replay-session-steps quillhaven-replay-board-state quillhaven-util-ui-channel
       quillhaven-config-settings quillhaven-viewmodel-tactics quillhaven-task-cap-layout quillhaven-util-threads
  PRIVATE_DEPS quillhaven-replay-view quillhaven-replay-view-painter qh-collab-ui-draw-commands
               qh-collab-ui-interaction qh-collab-ui-rendering dovuzeruro-game-params qh_imgui krev-core
               fmt::fmt spdlog::spdlog quillhaven-app-map-name quillhaven-app-repeated-widgets
               quillhaven-task-directory-walk krev-replays krev-replay-insights-cap-layout dovuzeruro-data
               quillhaven-config-tables quillhaven-state-palette quillhaven-app-list-rows quillhaven-app-frame PNG::PNG
               quillhaven-i18n)

qh_component_test(quillhaven-replay-tactics-tests
  SOURCES tests/replay/tactics/tactics_viewport_test.cpp tests/replay/tactics/board_test.cpp
          tests/replay/tactics/paint_menu_test.cpp
  DEPS quillhaven-replay-tactics quillhaven-state-palette quillhaven-data-game-data dovuzeruro-game-params qh_imgui
       quillhaven-i18n)

# A board's map: its layout, drawing and input, driven headless.
qh_component_test(quillhaven-replay-tactics-map-tests
  SOURCES tests/replay/tactics/map_layout_test.cpp tests/replay/tactics/map_view_test.cpp
  DEPS quillhaven-replay-tactics quillhaven-replay-view dovuzeruro-game-params qh-collab-ui-rendering
       quillhaven-data-game-data fmt::fmt qh_imgui quillhaven-i18n)
# Test targets exist only in builds with tests.
if(TARGET quillhaven-replay-tactics-map-tests)
  add_dependencies(quillhaven-replay-tactics-map-tests sample_data)
endif()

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
       quillhaven-config-tables krev-replay-insights-cap-layout quillhaven-i18n)

# The bottom row's controls on screen.
qh_component_test(quillhaven-replay-tactics-data-gui-tests XVFB
  SOURCES tests/replay/tactics/board_controls_gui_test.cpp
  DEPS quillhaven-replay-tactics quillhaven-app-shell quillhaven-task-replay-parser quillhaven-data-game-data
       quillhaven-state-task qh_imgui)

# A board's map with the sample map, capture points and annotations in a real window, written as a PNG.
qh_component_test(quillhaven-replay-tactics-map-gui-tests XVFB
  SOURCES tests/replay/tactics/map_view_gui_test.cpp
  DEPS quillhaven-replay-tactics quillhaven-app-textures-gl quillhaven-data-game-data quillhaven-app-shell
       dovuzeruro-game-params qh_imgui)
if(TARGET quillhaven-replay-tactics-map-gui-tests)
  add_dependencies(quillhaven-replay-tactics-map-gui-tests sample_data)
endif()

# The paint menu and the edit popups on screen.
qh_component_test(quillhaven-replay-tactics-menu-gui-tests XVFB
  SOURCES tests/replay/tactics/paint_menu_gui_test.cpp
  DEPS quillhaven-replay-tactics quillhaven-app-shell quillhaven-app-gui-setup qh_imgui quillhaven-i18n)
