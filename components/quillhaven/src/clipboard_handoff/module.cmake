# The clipboard for background threads: a queue that the frame loop applies on the GUI thread.
qh_component(quillhaven-clipboard-handoff
  SOURCES src/clipboard_handoff/clipboard_handoff.cpp
  DEPS quillhaven-ui-channel
  PRIVATE_DEPS krev-core spdlog::spdlog)

# Its sink on the GUI's own clipboard.
qh_component(quillhaven-clipboard-handoff-gui
  SOURCES src/clipboard_handoff/gui_clipboard.cpp
  DEPS quillhaven-clipboard-handoff
  PRIVATE_DEPS qh_imgui)

qh_component_test(quillhaven-clipboard-handoff-tests
  SOURCES tests/clipboard_handoff/clipboard_handoff_test.cpp
  DEPS quillhaven-clipboard-handoff quillhaven-clipboard-handoff-gui qh_imgui)

# A text from another thread on the window system's clipboard, in a real window.
qh_component_test(quillhaven-clipboard-handoff-gui-tests XVFB
  SOURCES tests/clipboard_handoff/clipboard_window_test.cpp
  DEPS quillhaven-clipboard-handoff quillhaven-clipboard-handoff-gui quillhaven-shell qh_imgui)
