# The replay inspector's panels around one opened replay: the Actions menu (with the merge of another
# recording and the results exports), the renderer's event panel, the game chat and the replay controls.
qh_component(quillhaven-ui-inspector-panels-json
  SOURCES src/ui/inspector/panels/raw_json.cpp
  PRIVATE_DEPS nlohmann_json::nlohmann_json)

qh_component(quillhaven-ui-inspector-panels
  SOURCES src/ui/inspector/panels/chat_view.cpp src/ui/inspector/panels/controls_view.cpp
          src/ui/inspector/panels/actions_menu.cpp
  DEPS quillhaven-ui-inspector-panels-json quillhaven-replay-timeline-view quillhaven-task-replay-parser quillhaven-task-timeline quillhaven-state-ui-memory quillhaven-state-tab-state
       quillhaven-viewmodel-replay-export quillhaven-viewmodel-controls krev-battle-world-report
       krev-replay-insights-timeline qh_imgui
  PRIVATE_DEPS quillhaven-integrations-clan-export quillhaven-app-menus quillhaven-i18n krev-replays-analyzer dovuzeruro-game-params
       krev-core fmt::fmt nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-ui-inspector-panels-tests
  SOURCES tests/replay/timeline_view/timeline_view_test.cpp tests/ui/inspector/panels/chat_view_test.cpp
          tests/ui/inspector/panels/actions_menu_test.cpp tests/ui/inspector/panels/controls_view_test.cpp
  DEPS quillhaven-ui-inspector-panels quillhaven-i18n quillhaven-data-game-data krev-battle-world krev-replays qh_imgui
       nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-ui-inspector-panels-gui-tests XVFB
  SOURCES tests/ui/inspector/panels/panels_gui_test.cpp
  DEPS quillhaven-ui-inspector-panels quillhaven-app-shell quillhaven-i18n quillhaven-data-game-data krev-battle-world qh_imgui)

qh_fuzz_target(raw_metadata SOURCES fuzz/raw_metadata_fuzz.cpp DEPS quillhaven-ui-inspector-panels-json)
