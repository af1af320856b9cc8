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

# A libFuzzer target for the reader; clang only, and not run in CI. libstdc++ 12's std::expected
# needs clang 16 or later.
if(QH_BUILD_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 16)
    add_executable(fuzz-legacy-state tests/db/legacy_state_fuzz.cpp)
    target_link_libraries(fuzz-legacy-state PRIVATE quillhaven-db)
    target_compile_options(fuzz-legacy-state PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz-legacy-state PRIVATE -fsanitize=fuzzer,address,undefined)
    qh_warnings(fuzz-legacy-state)
  else()
    message(WARNING "fuzz-legacy-state needs clang 16 or later; not built")
  endif()
endif()
