# The persisted state. migrate_ron: the legacy state file's notation and record readers, and the start-up
# step that reads the file.
qh_component(quillhaven-db
  SOURCES src/db/migrate_ron/legacy_text_reader.cpp src/db/migrate_ron/legacy_records.cpp
    src/db/migrate_ron/legacy_dock.cpp src/db/migrate_ron/legacy_settings.cpp src/db/migrate_ron/legacy_tracker.cpp
    src/db/migrate_ron/legacy_state.cpp
  DEPS quillhaven-state-records quillhaven-viewmodel-player-tracker
  PRIVATE_DEPS PkgConfig::ICU_UC spdlog::spdlog)

qh_component_test(quillhaven-db-tests
  SOURCES tests/db/migrate_ron/legacy_text_reader_test.cpp tests/db/migrate_ron/legacy_records_test.cpp
    tests/db/migrate_ron/legacy_settings_test.cpp tests/db/migrate_ron/legacy_state_test.cpp
    tests/db/migrate_ron/legacy_generated_test.cpp
  DEPS quillhaven-db spdlog::spdlog)

# Loading the persisted state, the whole-state writer, the save task and the legacy migration.
qh_component(quillhaven-db-state
  SOURCES src/db/load/load.cpp src/db/load/blob_import.cpp src/db/save/save.cpp src/db/save/save_task.cpp src/db/migrate_ron/migrate.cpp
  DEPS quillhaven-db quillhaven-state-records quillhaven-state-tab-state quillhaven-config-db
       quillhaven-config-settings quillhaven-config-tables quillhaven-config-paths quillhaven-viewmodel-player-tracker
  PRIVATE_DEPS qh-platform SQLite::SQLite3 spdlog::spdlog)

qh_component_test(quillhaven-db-state-tests
  SOURCES tests/db/state/state_test.cpp tests/db/state/save_task_test.cpp tests/db/state/kill_test.cpp
    tests/db/state/blob_import_test.cpp tests/db/state/session_stats_store_test.cpp tests/db/state/full_disk_test.cpp
  DEPS quillhaven-db-state quillhaven-db-stored-forms quillhaven-app-frame SQLite::SQLite3 spdlog::spdlog)

# Fuzz targets (cmake/QhFuzz.cmake): the player tracker's and the session statistics' rows as the load reads
# them back from the database.
qh_fuzz_target(tracker_rows SOURCES fuzz/tracker_rows_fuzz.cpp
  DEPS quillhaven-viewmodel-player-tracker quillhaven-config-db krev-core)
qh_fuzz_target(session_stats_rows SOURCES fuzz/session_stats_rows_fuzz.cpp
  DEPS quillhaven-db-state quillhaven-db-stored-forms quillhaven-viewmodel-session-stats quillhaven-config-db krev-core)
