# A player's possible stream names behind their icon, with the click that picks one to copy.
qh_component(quillhaven-ui-stream-names
  SOURCES src/ui/stream_names/stream_names.cpp
  DEPS quillhaven-task-twitch qh_imgui
  PRIVATE_DEPS quillhaven-app-repeated-widgets quillhaven-i18n krev-core)

qh_component_test(quillhaven-ui-stream-names-tests
  SOURCES tests/ui/stream_names/stream_names_test.cpp
  DEPS quillhaven-ui-stream-names quillhaven-i18n qh_imgui)

# The icon with its hover text and its menu in a real window, kept as PNGs.
qh_component_test(quillhaven-ui-stream-names-gui-tests XVFB
  SOURCES tests/ui/stream_names/stream_names_gui_test.cpp
  DEPS quillhaven-ui-stream-names quillhaven-app-shell quillhaven-i18n qh-test-paths qh_imgui krev-core)
