# This build's self-updater: the signed version file, the archive check and the program replacement.
qh_component(quillhaven-integrations-self-update
  SOURCES src/integrations/self_update/self_update.cpp src/integrations/self_update/release_download.cpp
  DEPS quillhaven-data-network quillhaven-util-threads quillhaven-util-version quillhaven-util-ui-channel
       quillhaven-state-task krev-core krev-data-mgr-http
  PRIVATE_DEPS qh-platform quillhaven-app-frame-windows quillhaven-config-tables OpenSSL::Crypto PkgConfig::SODIUM
               PkgConfig::LIBZIP nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-integrations-self-update-tests
  SOURCES tests/integrations/self_update/self_update_test.cpp tests/integrations/self_update/release_download_test.cpp
  DEPS quillhaven-integrations-self-update quillhaven-app-frame-windows quillhaven-config-tables qh-test-python-server)

qh_fuzz_target(update_manifest SOURCES fuzz/update_manifest_fuzz.cpp DEPS quillhaven-integrations-self-update)
qh_fuzz_target(update_archive SOURCES fuzz/update_archive_fuzz.cpp DEPS quillhaven-integrations-self-update)
qh_fuzz_target(update_entry_names SOURCES fuzz/update_entry_names_fuzz.cpp DEPS quillhaven-integrations-self-update)
