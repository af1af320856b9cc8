# The clipboard for background threads: a queue that the frame loop applies on the GUI thread, with file lists
# on the system's file clipboard; and a part of the window copied as a PNG image through xclip.
qh_component(quillhaven-app-clipboard
  SOURCES src/app/clipboard/clipboard_handoff.cpp src/app/clipboard/image_clipboard.cpp
          src/app/clipboard/system_files.cpp
  DEPS quillhaven-util-ui-channel qh-platform
  PRIVATE_DEPS krev-core spdlog::spdlog PNG::PNG)

# Its sink on the GUI's own clipboard.
qh_component(quillhaven-app-clipboard-gui
  SOURCES src/app/clipboard/gui_clipboard.cpp
  DEPS quillhaven-app-clipboard
  PRIVATE_DEPS qh_imgui)

qh_component_test(quillhaven-app-clipboard-tests
  SOURCES tests/app/clipboard/clipboard_handoff_test.cpp tests/app/clipboard/image_clipboard_test.cpp
  DEPS quillhaven-app-clipboard quillhaven-app-clipboard-gui krev-core qh-test-paths qh-test-log qh_imgui)

# A file list from another thread on the window system's clipboard, in a real window.
qh_component_test(quillhaven-app-clipboard-gui-tests XVFB
  SOURCES tests/app/clipboard/clipboard_window_test.cpp
  DEPS quillhaven-app-clipboard quillhaven-app-clipboard-gui quillhaven-app-shell qh_imgui qh-test-x11)
