qh_component(quillhaven-app-shell
  SOURCES src/app/shell/window.cpp src/app/shell/screenshot.cpp src/app/shell/app.cpp src/app/shell/app_parts.cpp
          src/app/shell/input_script.cpp src/app/shell/frame_activity.cpp
          src/app/shell/frame_capture.cpp src/app/shell/hidden_draws.cpp src/app/shell/frame_damage.cpp
  DEPS krev-core qh-platform quillhaven-config-paths quillhaven-i18n quillhaven-util-ui-channel quillhaven-app-frame
       quillhaven-app-clipboard
       quillhaven-state-tab-state quillhaven-state-ui-memory quillhaven-app-frame-windows quillhaven-app-file-drop
       quillhaven-app-command-palette quillhaven-state-task quillhaven-app-gui-setup quillhaven-app-menus
       quillhaven-app-status-area quillhaven-app-main-dock quillhaven-app-main-tabs quillhaven-app-palette-actions
       quillhaven-app-file-picker quillhaven-app-textures
  PRIVATE_DEPS quillhaven-armor-common-armor-viewer-state quillhaven-app-main-tabs-dock quillhaven-config-query quillhaven-viewmodel-search-queries quillhaven-viewport-3d
               quillhaven-app-textures-gl quillhaven-task-index-rows qh_imgui PNG::PNG
               spdlog::spdlog)

qh_component_test(quillhaven-app-gui-tests XVFB
  SOURCES tests/app/shell/gui_smoke_test.cpp tests/app/shell/frame_loop_test.cpp tests/app/shell/main_dock_gui_test.cpp
          tests/app/shell/gui_failure_test.cpp tests/app/shell/hidden_draws_gui_test.cpp
  DEPS quillhaven-app-shell quillhaven-boot-startup quillhaven-i18n quillhaven-app-main-dock quillhaven-db-state quillhaven-db-stored-forms PNG::PNG
       quillhaven-app-textures-gl qh_imgui)

qh_component_test(quillhaven-app-input-script-tests
  SOURCES tests/app/shell/input_script_test.cpp
  DEPS quillhaven-app-shell krev-core qh_imgui)

# What the frame loop reads of ImGui's state to decide on another frame, which of a frame's draw lists
# a picture of one window holds, and what of a frame is drawn again over the last, headless.
qh_component_test(quillhaven-app-shell-tests
  SOURCES tests/app/shell/frame_activity_test.cpp tests/app/shell/frame_capture_test.cpp
          tests/app/shell/frame_damage_test.cpp
  DEPS quillhaven-app-shell quillhaven-app-textures qh_imgui)
