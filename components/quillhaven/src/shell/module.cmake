qh_component(quillhaven-shell
  SOURCES src/shell/window.cpp src/shell/screenshot.cpp src/shell/app.cpp src/shell/app_parts.cpp
          src/shell/input_script.cpp src/shell/frame_activity.cpp
  DEPS krev-core qh-platform quillhaven-config-paths quillhaven-i18n quillhaven-ui-channel quillhaven-frame
       quillhaven-tab-state quillhaven-ui-memory quillhaven-frame-windows quillhaven-file-drop
       quillhaven-command-palette quillhaven-task quillhaven-gui-setup quillhaven-menus
       quillhaven-status-area quillhaven-main-dock quillhaven-main-tabs quillhaven-palette-actions
       quillhaven-file-picker
  PRIVATE_DEPS quillhaven-main-tabs-dock quillhaven-mod-manager quillhaven-config-query quillhaven-viewport-3d
               quillhaven-renderer-textures-gl qh_imgui PNG::PNG
               spdlog::spdlog)

qh_component_test(quillhaven-gui-tests XVFB
  SOURCES tests/shell/gui_smoke_test.cpp tests/shell/frame_loop_test.cpp tests/shell/main_dock_gui_test.cpp
          tests/shell/gui_failure_test.cpp
  DEPS quillhaven-shell quillhaven-boot quillhaven-i18n quillhaven-main-dock quillhaven-db-state quillhaven-stored-forms PNG::PNG
       qh_imgui)

qh_component_test(quillhaven-input-script-tests
  SOURCES tests/shell/input_script_test.cpp
  DEPS quillhaven-shell krev-core qh_imgui)

# What the frame loop reads of ImGui's state to decide on another frame, headless.
qh_component_test(quillhaven-shell-tests
  SOURCES tests/shell/frame_activity_test.cpp
  DEPS quillhaven-shell qh_imgui)
