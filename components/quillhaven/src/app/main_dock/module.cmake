# The main window's dock of main tabs: default arrangement, restore from and store into the persisted
# records, and drawing.
qh_component(quillhaven-app-main-dock
  SOURCES src/app/main_dock/main_dock.cpp
  DEPS quillhaven-app-dock quillhaven-state-records
  PRIVATE_DEPS quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-app-main-dock-tests
  SOURCES tests/app/main_dock/main_dock_test.cpp tests/app/main_dock/persistence_test.cpp
  DEPS quillhaven-app-main-dock quillhaven-db-state quillhaven-db-stored-forms quillhaven-i18n qh_imgui SQLite::SQLite3
       spdlog::spdlog)
