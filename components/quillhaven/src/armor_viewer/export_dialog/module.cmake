# The model export dialog's body: its choices, the live size estimate and the pricing of camouflage schemes.
qh_component(quillhaven-armor-viewer-export-dialog
  SOURCES src/armor_viewer/export_dialog/export_dialog.cpp
  DEPS quillhaven-armor-viewer-export-window quillhaven-armor-common-model-export
  PRIVATE_DEPS quillhaven-armor-viewer-tab quillhaven-state-armor-viewer quillhaven-replay-timeline-view
               quillhaven-i18n krev-core qh_imgui)

qh_component_test(quillhaven-armor-viewer-export-dialog-tests
  SOURCES tests/armor_viewer/export_dialog/export_dialog_test.cpp
  DEPS quillhaven-armor-viewer-export-dialog quillhaven-armor-common-model-export quillhaven-armor-common-ship-loading
       quillhaven-state-tab-state quillhaven-i18n dovuzeruro-export qh-test-paths krev-core qh_imgui)
if(QH_BUILD_TESTS)
  # The blank ship model the export tests fill in.
  target_include_directories(quillhaven-armor-viewer-export-dialog-tests PRIVATE ${CMAKE_SOURCE_DIR}/components/dovuzeruro/tests/export)
endif()
