# The replay inspector's panels around one opened replay: the Actions menu (with the merge of another
# recording and the results exports), the match timeline window and its job, the renderer's event panel,
# the game chat and the replay controls.
qh_component(quillhaven-inspector-panels-json
  SOURCES src/inspector_panels/raw_json.cpp
  PRIVATE_DEPS nlohmann_json::nlohmann_json)

qh_component(quillhaven-inspector-panels
  SOURCES src/inspector_panels/file_port.cpp src/inspector_panels/palette.cpp src/inspector_panels/timeline_view.cpp
          src/inspector_panels/chat_view.cpp src/inspector_panels/controls_view.cpp
          src/inspector_panels/actions_menu.cpp
  DEPS quillhaven-inspector-panels-json quillhaven-replay-parser quillhaven-timeline-thread quillhaven-ui-memory quillhaven-tab-state
       quillhaven-viewmodel-replay-export quillhaven-viewmodel-controls krev-battle-world-report
       krev-replay-insights-timeline qh_imgui
  PRIVATE_DEPS quillhaven-replay-export quillhaven-menus quillhaven-i18n krev-replays-analyzer dovuzeruro-game-params
       krev-core nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-inspector-panels-tests
  SOURCES tests/inspector_panels/timeline_view_test.cpp tests/inspector_panels/chat_view_test.cpp
          tests/inspector_panels/actions_menu_test.cpp tests/inspector_panels/controls_view_test.cpp
  DEPS quillhaven-inspector-panels quillhaven-i18n quillhaven-game-data krev-battle-world krev-replays qh_imgui
       nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-inspector-panels-gui-tests XVFB
  SOURCES tests/inspector_panels/panels_gui_test.cpp
  DEPS quillhaven-inspector-panels quillhaven-shell quillhaven-i18n quillhaven-game-data krev-battle-world qh_imgui)

qh_fuzz_target(raw_metadata SOURCES fuzz/raw_metadata_fuzz.cpp DEPS quillhaven-inspector-panels-json)
