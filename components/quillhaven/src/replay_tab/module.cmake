# One replay inspector tab: the toolbar, the listing panel with its rail, the workspace's own dock of opened
# replays with their titles and bodies, the workspace's upkeep and the focused replay's windows.
qh_component(quillhaven-replay-tab
  SOURCES src/replay_tab/toolbar.cpp src/replay_tab/layout.cpp src/replay_tab/inspector_tab.cpp
  DEPS quillhaven-tab-state quillhaven-replay-workspace quillhaven-replay-listing-model quillhaven-replay-parser
       quillhaven-ui-memory quillhaven-inspector-panels quillhaven-game-data quillhaven-viewmodel-controls
  PRIVATE_DEPS quillhaven-replay-listing quillhaven-workspaces quillhaven-directory-scan quillhaven-replay-index quillhaven-report-texts
               quillhaven-menus quillhaven-i18n quillhaven-dock dovuzeruro-game-params krev-battle-world
               krev-battle-world-report krev-replays krev-core qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-replay-tab-tests
  SOURCES tests/replay_tab/replay_tab_test.cpp
  DEPS quillhaven-replay-tab quillhaven-replay-listing quillhaven-workspaces quillhaven-game-data quillhaven-i18n
       quillhaven-timeline-thread quillhaven-frame krev-battle-world krev-battle-world-report krev-replays qh_imgui
       qh-test-paths)

qh_component_test(quillhaven-replay-tab-gui-tests XVFB
  SOURCES tests/replay_tab/replay_tab_gui_test.cpp
  DEPS quillhaven-replay-tab quillhaven-replay-listing quillhaven-workspaces quillhaven-game-data quillhaven-i18n
       quillhaven-shell quillhaven-replay-parser quillhaven-timeline-thread krev-battle-world krev-battle-world-report krev-replays qh_imgui
       qh-test-paths)

# The tab's place in the program.
qh_component(quillhaven-replay-tab-app
  SOURCES src/replay_tab/install.cpp
  DEPS quillhaven-replay-tab quillhaven-replay-listing
  PRIVATE_DEPS quillhaven-shell quillhaven-main-tabs quillhaven-session-steps quillhaven-palette-actions)
