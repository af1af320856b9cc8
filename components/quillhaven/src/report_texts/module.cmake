# Texts and small helpers of the battle details and of the views next to them: damage hover texts, clan
# colours and labels, the replay row label and rail caption, the skill and consumable sections, the report's
# re-translation, the replay context menus, the ship catalog orders, dumped build trees, clan trajectory
# texts and records, and small cells and routines that other views call.
# The damage hover texts sit below the replay parser, whose report session builds rows with them.
qh_component(quillhaven-report-texts-damage
  SOURCES src/report_texts/damage_texts.cpp
  DEPS krev-replay-insights-battle-report krev-replays dovuzeruro-rpc
  PRIVATE_DEPS quillhaven-viewmodel-breakdown quillhaven-viewmodel-formatting krev-core)

qh_component(quillhaven-report-texts
  SOURCES src/report_texts/labels.cpp src/report_texts/catalog_order.cpp
          src/report_texts/context_menus.cpp src/report_texts/sections.cpp
          src/report_texts/caption.cpp src/report_texts/localisation.cpp
          src/report_texts/build_trees.cpp src/report_texts/neighbours.cpp src/report_texts/clan_trajectory.cpp
          src/report_texts/cells.cpp src/report_texts/view_pieces.cpp
  DEPS quillhaven-report-texts-damage krev-replay-insights-battle-report krev-replays dovuzeruro-rpc
       dovuzeruro-game-params quillhaven-ui-memory
       quillhaven-game-data quillhaven-replay-parser krev-data-mgr-builds krev-replay-insights-expected-values
       dovuzeruro-ballistics quillhaven-ui qh_imgui nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-viewmodel-breakdown quillhaven-viewmodel-formatting quillhaven-i18n quillhaven-menus
       quillhaven-frame-windows quillhaven-viewmodel-unpacker krev-core qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-report-texts-tests
  SOURCES tests/report_texts/damage_texts_test.cpp tests/report_texts/labels_test.cpp
          tests/report_texts/catalog_order_test.cpp tests/report_texts/context_menus_test.cpp
          tests/report_texts/sections_test.cpp tests/report_texts/caption_test.cpp
          tests/report_texts/localisation_test.cpp tests/report_texts/build_trees_test.cpp
          tests/report_texts/neighbours_test.cpp tests/report_texts/clan_trajectory_test.cpp tests/report_texts/cells_test.cpp
          tests/report_texts/view_pieces_test.cpp
  DEPS quillhaven-report-texts quillhaven-viewmodel-unpacker quillhaven-i18n dovuzeruro-gettext quillhaven-menus quillhaven-frame-windows krev-core qh_imgui
       nlohmann_json::nlohmann_json)

# Row labels, the rail caption, clan tags, the gizmo and the replay menu in a real window.
qh_component_test(quillhaven-report-texts-gui-tests XVFB
  SOURCES tests/report_texts/report_texts_gui_test.cpp
  DEPS quillhaven-report-texts quillhaven-viewport-3d quillhaven-shell quillhaven-i18n qh_imgui)
