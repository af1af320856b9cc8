# The main window's dock of main tabs: default arrangement, restore from and store into the persisted
# records, and drawing.
qh_component(quillhaven-main-dock
  SOURCES src/main_dock/main_dock.cpp
  DEPS quillhaven-dock quillhaven-db-records
  PRIVATE_DEPS quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-main-dock-tests
  SOURCES tests/main_dock/main_dock_test.cpp tests/main_dock/persistence_test.cpp
  DEPS quillhaven-main-dock quillhaven-db-state quillhaven-stored-forms quillhaven-i18n qh_imgui SQLite::SQLite3
       spdlog::spdlog)
