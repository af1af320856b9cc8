# The legacy state file's notation and record readers, and the start-up step that reads the file.
qh_component(quillhaven-db
  SOURCES src/db/legacy_text_reader.cpp src/db/legacy_records.cpp src/db/legacy_dock.cpp src/db/legacy_settings.cpp
    src/db/rfc3339.cpp src/db/legacy_tracker.cpp src/db/legacy_state.cpp
  DEPS quillhaven-ui quillhaven-dock quillhaven-replay quillhaven-armor-viewer quillhaven-config-tracker
  PRIVATE_DEPS ICU::uc spdlog::spdlog)

qh_component_test(quillhaven-db-tests
  SOURCES tests/db/legacy_text_reader_test.cpp tests/db/legacy_records_test.cpp tests/db/legacy_settings_test.cpp
    tests/db/legacy_state_test.cpp tests/db/legacy_generated_test.cpp
  DEPS quillhaven-db spdlog::spdlog)
