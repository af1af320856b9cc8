# The clipboard for background threads: a queue that the frame loop applies on the GUI thread.
qh_component(quillhaven-app-clipboard
  SOURCES src/app/clipboard/clipboard_handoff.cpp
  DEPS quillhaven-util-ui-channel
  PRIVATE_DEPS krev-core spdlog::spdlog)

# Its sink on the GUI's own clipboard.
qh_component(quillhaven-app-clipboard-gui
  SOURCES src/app/clipboard/gui_clipboard.cpp
  DEPS quillhaven-app-clipboard
  PRIVATE_DEPS qh_imgui)

qh_component_test(quillhaven-app-clipboard-tests
  SOURCES tests/app/clipboard/clipboard_handoff_test.cpp
  DEPS quillhaven-app-clipboard quillhaven-app-clipboard-gui qh_imgui)

# A text from another thread on the window system's clipboard, in a real window.
qh_component_test(quillhaven-app-clipboard-gui-tests XVFB
  SOURCES tests/app/clipboard/clipboard_window_test.cpp
  DEPS quillhaven-app-clipboard quillhaven-app-clipboard-gui quillhaven-app-shell qh_imgui)
