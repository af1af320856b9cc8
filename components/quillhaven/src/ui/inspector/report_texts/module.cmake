# Texts and small helpers of the battle details and of the views next to them: clan colours and labels, the
# replay row label and rail caption, the skill and consumable sections, the report's re-translation, the replay
# context menus, the ship catalog orders, dumped build trees, clan trajectory texts and records, and small cells
# and routines that other views call.
qh_component(quillhaven-ui-inspector-report-texts
  SOURCES src/ui/inspector/report_texts/labels.cpp src/ui/inspector/report_texts/catalog_order.cpp
          src/ui/inspector/report_texts/context_menus.cpp src/ui/inspector/report_texts/sections.cpp
          src/ui/inspector/report_texts/caption.cpp src/ui/inspector/report_texts/localisation.cpp
          src/ui/inspector/report_texts/neighbours.cpp
          src/ui/inspector/report_texts/cells.cpp src/ui/inspector/report_texts/view_pieces.cpp
  DEPS quillhaven-integrations-clan-trajectories quillhaven-task-damage-texts krev-replay-insights-battle-report krev-replays dovuzeruro-rpc
       dovuzeruro-game-params quillhaven-state-ui-memory
       quillhaven-data-game-data quillhaven-task-replay-parser krev-data-mgr-builds krev-replay-insights-expected-values
       dovuzeruro-ballistics quillhaven-state-tabs qh_imgui nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-viewmodel-breakdown quillhaven-viewmodel-formatting quillhaven-i18n quillhaven-app-menus
       quillhaven-app-frame-windows quillhaven-app-main-tabs krev-core qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-ui-inspector-report-texts-tests
  SOURCES tests/ui/inspector/report_texts/damage_texts_test.cpp tests/ui/inspector/report_texts/labels_test.cpp
          tests/ui/inspector/report_texts/catalog_order_test.cpp tests/ui/inspector/report_texts/context_menus_test.cpp
          tests/ui/inspector/report_texts/sections_test.cpp tests/ui/inspector/report_texts/caption_test.cpp
          tests/ui/inspector/report_texts/localisation_test.cpp tests/ui/inspector/report_texts/build_trees_test.cpp
          tests/ui/inspector/report_texts/neighbours_test.cpp tests/ui/inspector/report_texts/cells_test.cpp
          tests/ui/inspector/report_texts/view_pieces_test.cpp
  DEPS quillhaven-ui-inspector-report-texts quillhaven-app-main-tabs quillhaven-i18n dovuzeruro-gettext quillhaven-app-menus quillhaven-app-frame-windows krev-core qh_imgui
       nlohmann_json::nlohmann_json)

# Row labels, the rail caption, clan tags, the gizmo and the replay menu in a real window.
qh_component_test(quillhaven-ui-inspector-report-texts-gui-tests XVFB
  SOURCES tests/ui/inspector/report_texts/report_texts_gui_test.cpp
  DEPS quillhaven-ui-inspector-report-texts quillhaven-viewport-3d quillhaven-app-shell quillhaven-i18n qh_imgui)
