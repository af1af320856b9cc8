# The click tools of an armor pane: shots fired at a plate with the compared ships' shells, and the
# splash test around a point; the armor analysis draws and completes them through ports.
qh_component(quillhaven-armor-common-shots
  SOURCES src/armor_common/shots/shots.cpp
  DEPS quillhaven-armor-common-armor-viewer-state quillhaven-viewmodel-armor dovuzeruro-ballistics
       quillhaven-viewport-3d)

qh_component_test(quillhaven-armor-common-shots-tests
  SOURCES tests/armor_common/shots/shots_test.cpp tests/armor_common/shots/shell_hits_reference_test.cpp
          tests/armor_common/shots/shot_line_reference_test.cpp
  DEPS quillhaven-armor-common-shots quillhaven-armor-common-shell-outcomes dovuzeruro-ballistics krev-core fmt::fmt)
if(QH_BUILD_TESTS)
  # The heavy shell of the ballistics tests.
  target_include_directories(quillhaven-armor-common-shots-tests PRIVATE ${CMAKE_SOURCE_DIR}/components/dovuzeruro/tests/ballistics)
endif()
