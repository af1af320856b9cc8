# Channels from background work to the GUI thread.
qh_header_component(quillhaven-ui-channel DEPS krev-core)

qh_component_test(quillhaven-ui-channel-tests
  SOURCES tests/ui_channel/ui_channel_test.cpp
  DEPS quillhaven-ui-channel)
