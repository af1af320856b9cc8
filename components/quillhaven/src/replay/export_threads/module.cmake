# The renderer window's playback thread and the video exports to files and to the clipboard.
qh_component(quillhaven-replay-export-threads
  SOURCES src/replay/export_threads/export_threads.cpp
  DEPS quillhaven-state-tab-state quillhaven-state-task quillhaven-util-threads quillhaven-util-ui-channel quillhaven-app-clipboard qh-platform
       minimap-renderer-video
  PRIVATE_DEPS quillhaven-i18n krev-core spdlog::spdlog)

qh_component_test(quillhaven-replay-export-threads-tests
  SOURCES tests/replay/export_threads/export_threads_test.cpp
  DEPS quillhaven-replay-export-threads quillhaven-i18n krev-core)
