# This build's self-updater: the signed version file, the archive check and the program replacement.
# The key that the version file's signature is checked with is fixed when the build is configured, so that
# nothing the program stores can choose it; without one the build offers no self-update.
set(QH_UPDATE_VERIFYING_KEY "" CACHE STRING
    "Public half of the release signing key (Ed25519, 64 hexadecimal digits); empty: no self-update in this build")
if(NOT QH_UPDATE_VERIFYING_KEY STREQUAL "" AND NOT QH_UPDATE_VERIFYING_KEY MATCHES "^[0-9A-Fa-f]+$")
  message(FATAL_ERROR "QH_UPDATE_VERIFYING_KEY must be 64 hexadecimal digits")
endif()
string(LENGTH "${QH_UPDATE_VERIFYING_KEY}" qh_update_key_length)
if(NOT qh_update_key_length EQUAL 0 AND NOT qh_update_key_length EQUAL 64)
  message(FATAL_ERROR "QH_UPDATE_VERIFYING_KEY must be 64 hexadecimal digits")
endif()
# The public half of the tests' signing key (tests/integrations/self_update/test_signing_key.pem), which the
# debug preset configures.
set(QH_TESTS_UPDATE_VERIFYING_KEY "8171878872fb37cafcf67a3813c487e5badf40df67a4626f89fe564424328f07")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/src/integrations/self_update/verifying_key.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/quillhaven/integrations/self_update/verifying_key.cpp @ONLY)
qh_component(quillhaven-integrations-self-update
  SOURCES src/integrations/self_update/self_update.cpp src/integrations/self_update/release_download.cpp
          ${CMAKE_CURRENT_BINARY_DIR}/generated/quillhaven/integrations/self_update/verifying_key.cpp
  DEPS quillhaven-data-network quillhaven-util-threads quillhaven-util-version quillhaven-util-ui-channel
       quillhaven-state-task krev-core krev-data-mgr-http
  PRIVATE_DEPS qh-platform quillhaven-app-frame-windows quillhaven-config-tables quillhaven-i18n OpenSSL::Crypto PkgConfig::SODIUM
               PkgConfig::LIBZIP nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-integrations-self-update-tests
  SOURCES tests/integrations/self_update/self_update_test.cpp tests/integrations/self_update/release_download_test.cpp
  DEPS quillhaven-integrations-self-update quillhaven-app-frame-windows quillhaven-config-tables quillhaven-i18n
       qh-test-python-server)

qh_fuzz_target(update_manifest SOURCES fuzz/update_manifest_fuzz.cpp DEPS quillhaven-integrations-self-update)
qh_fuzz_target(update_archive SOURCES fuzz/update_archive_fuzz.cpp DEPS quillhaven-integrations-self-update)
qh_fuzz_target(update_entry_names SOURCES fuzz/update_entry_names_fuzz.cpp DEPS quillhaven-integrations-self-update)
