# The persisted state. migrate_ron: the legacy state file's notation and record readers, and the start-up
# step that reads the file.
qh_component(quillhaven-db
  SOURCES src/db/migrate_ron/legacy_text_reader.cpp src/db/migrate_ron/legacy_records.cpp
    src/db/migrate_ron/legacy_dock.cpp src/db/migrate_ron/legacy_settings.cpp src/db/migrate_ron/legacy_tracker.cpp
    src/db/migrate_ron/legacy_state.cpp
  DEPS quillhaven-ui quillhaven-dock quillhaven-replay quillhaven-armor-viewer quillhaven-viewmodel-player-tracker
  PRIVATE_DEPS PkgConfig::ICU_UC spdlog::spdlog)

qh_component_test(quillhaven-db-tests
  SOURCES tests/db/migrate_ron/legacy_text_reader_test.cpp tests/db/migrate_ron/legacy_records_test.cpp
    tests/db/migrate_ron/legacy_settings_test.cpp tests/db/migrate_ron/legacy_state_test.cpp
    tests/db/migrate_ron/legacy_generated_test.cpp
  DEPS quillhaven-db spdlog::spdlog)
