# A ship model exported as GLB: the export dialog's state with its load thread, the stored export choices,
# and the export thread with its save dialog, atomic file write and toasts.
qh_component(quillhaven-armor-common-model-export
  SOURCES src/armor_common/model_export/model_export.cpp
  DEPS quillhaven-armor-common-armor-viewer-state quillhaven-state-tab-state quillhaven-config-tables
       quillhaven-config-db dovuzeruro-export dovuzeruro-game-params
  PRIVATE_DEPS quillhaven-armor-common-ship-loading quillhaven-viewmodel-armor quillhaven-util-threads quillhaven-i18n krev-core fmt::fmt
               spdlog::spdlog)

qh_component_test(quillhaven-armor-common-model-export-tests
  SOURCES tests/armor_common/model_export/model_export_test.cpp
  DEPS quillhaven-armor-common-model-export quillhaven-armor-common-ship-loading quillhaven-config-tables
       quillhaven-config-db quillhaven-i18n dovuzeruro-export dovuzeruro-data dovuzeruro-game-params
       qh-test-gltf-validator qh-test-paths krev-core spdlog::spdlog)
if(QH_BUILD_TESTS)
  # The blank ship model the export tests fill in.
  target_include_directories(quillhaven-armor-common-model-export-tests PRIVATE ${CMAKE_SOURCE_DIR}/components/dovuzeruro/tests/export)
endif()
