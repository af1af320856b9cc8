# The wake-up of one window that a session's threads call.
qh_component(quillhaven-collab-repaint
  SOURCES src/collab/repaint/repaint_notifier.cpp
  DEPS quillhaven-util-ui-channel)

qh_component_test(quillhaven-collab-repaint-tests
  SOURCES tests/collab/repaint/repaint_notifier_test.cpp
  DEPS quillhaven-collab-repaint)
