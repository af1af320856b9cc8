# Channels from background work to the GUI thread.
qh_header_component(quillhaven-util-ui-channel DEPS krev-core)

qh_component_test(quillhaven-util-ui-channel-tests
  SOURCES tests/util/ui_channel/ui_channel_test.cpp
  DEPS quillhaven-util-ui-channel)
