# One replay inspector tab: the toolbar, the listing panel with its rail, the workspace's own dock of opened
# replays with their titles and bodies, the workspace's upkeep and the focused replay's windows.
qh_component(quillhaven-ui-inspector-replay-tab
  SOURCES src/ui/inspector/replay_tab/toolbar.cpp src/ui/inspector/replay_tab/layout.cpp src/ui/inspector/replay_tab/inspector_tab.cpp
          src/ui/inspector/replay_tab/session_actions.cpp src/ui/inspector/replay_tab/session_window.cpp
  DEPS quillhaven-replay-session-steps quillhaven-collab-joined-session quillhaven-util-ui-channel quillhaven-state-tab-state quillhaven-state-replay-workspace quillhaven-state-listing quillhaven-task-replay-parser
       quillhaven-state-ui-memory quillhaven-ui-inspector-panels quillhaven-data-game-data quillhaven-viewmodel-controls
  PRIVATE_DEPS quillhaven-app-ui-text quillhaven-app-repeated-widgets quillhaven-ui-inspector-listing quillhaven-state-workspaces quillhaven-task-directory-scan quillhaven-task-index-rows quillhaven-ui-inspector-report-texts
               quillhaven-app-menus quillhaven-i18n quillhaven-app-dock dovuzeruro-game-params krev-battle-world
               krev-battle-world-report krev-replays krev-core qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-ui-inspector-replay-tab-tests
  SOURCES tests/ui/inspector/replay_tab/replay_tab_test.cpp
  DEPS quillhaven-ui-inspector-replay-tab quillhaven-ui-inspector-listing quillhaven-state-workspaces quillhaven-data-game-data quillhaven-i18n
       quillhaven-task-timeline quillhaven-app-frame krev-battle-world krev-battle-world-report krev-replays qh_imgui
       qh-test-paths)

qh_component_test(quillhaven-ui-inspector-replay-tab-session-tests
  SOURCES tests/ui/inspector/replay_tab/session_window_test.cpp
  DEPS quillhaven-ui-inspector-replay-tab quillhaven-i18n qh_imgui qh-test-log)

qh_component_test(quillhaven-ui-inspector-replay-tab-gui-tests XVFB
  SOURCES tests/ui/inspector/replay_tab/replay_tab_gui_test.cpp
  DEPS quillhaven-ui-inspector-replay-tab quillhaven-ui-inspector-listing quillhaven-state-workspaces quillhaven-data-game-data quillhaven-i18n
       quillhaven-app-shell quillhaven-task-replay-parser quillhaven-task-timeline krev-battle-world krev-battle-world-report krev-replays qh_imgui
       qh-test-paths)

# The tab's place in the program.
qh_component(quillhaven-ui-inspector-replay-tab-app
  SOURCES src/ui/inspector/replay_tab/install.cpp
  DEPS quillhaven-ui-inspector-replay-tab quillhaven-ui-inspector-listing
  PRIVATE_DEPS quillhaven-app-shell quillhaven-app-main-tabs quillhaven-replay-session-steps quillhaven-app-palette-actions)
