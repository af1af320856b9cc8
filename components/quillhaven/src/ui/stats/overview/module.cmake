# The statistics overview: summary line, achievements strip, per-ship sections and their copy menu.
qh_component(quillhaven-ui-stats-overview
  SOURCES src/ui/stats/overview/overview.cpp
  DEPS quillhaven-data-session-stats quillhaven-state-tab-state quillhaven-data-game-data quillhaven-task-report-rows
       quillhaven-viewmodel-session-stats qh_imgui
  PRIVATE_DEPS quillhaven-app-repeated-widgets quillhaven-db-stored-forms quillhaven-ui-inspector-report-texts quillhaven-app-clipboard-gui
               quillhaven-viewmodel-query-bar quillhaven-viewmodel-formatting dovuzeruro-game-params quillhaven-i18n
               fmt::fmt)

qh_component_test(quillhaven-ui-stats-overview-tests
  SOURCES tests/ui/stats/overview/overview_test.cpp
  DEPS quillhaven-ui-stats-overview quillhaven-state-tab-state quillhaven-i18n dovuzeruro-game-params dovuzeruro-data
       qh_imgui)

# The Overview of a small session in a real window, with an achievement icon from the build's files.
qh_component_test(quillhaven-ui-stats-overview-gui-tests XVFB
  SOURCES tests/ui/stats/overview/overview_gui_test.cpp
  DEPS quillhaven-ui-stats-overview quillhaven-state-tab-state quillhaven-data-game-data quillhaven-app-shell
       quillhaven-app-textures-gl quillhaven-app-gui-setup quillhaven-viewmodel-query-bar quillhaven-i18n dovuzeruro-data
       qh_imgui)
# Test targets exist only in builds with tests.
if(TARGET quillhaven-ui-stats-overview-gui-tests)
  add_dependencies(quillhaven-ui-stats-overview-gui-tests sample_data)
endif()
