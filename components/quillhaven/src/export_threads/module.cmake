# The renderer window's playback thread and the video exports to files and to the clipboard.
qh_component(quillhaven-export-threads
  SOURCES src/export_threads/export_threads.cpp
  DEPS quillhaven-tab-state quillhaven-task quillhaven-util quillhaven-ui-channel quillhaven-clipboard-handoff qh-platform
       minimap-renderer-video
  PRIVATE_DEPS quillhaven-i18n krev-core spdlog::spdlog)

qh_component_test(quillhaven-export-threads-tests
  SOURCES tests/export_threads/export_threads_test.cpp
  DEPS quillhaven-export-threads krev-core)
