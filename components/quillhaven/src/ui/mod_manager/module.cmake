# The preview images' decoder on its own, so its fuzz target needs no GUI.
qh_component(quillhaven-ui-mod-manager-preview-decode
  SOURCES src/ui/mod_manager/preview_decode.cpp
  PRIVATE_DEPS PNG::PNG JPEG::JPEG)

qh_fuzz_target(mod_preview_image SOURCES fuzz/mod_preview_image_fuzz.cpp DEPS quillhaven-ui-mod-manager-preview-decode)

# The mod manager tab's panes: category filters, the mod table and the selected mod's details.
qh_component(quillhaven-ui-mod-manager
  SOURCES src/ui/mod_manager/mod_manager.cpp src/ui/mod_manager/preview_images.cpp
  DEPS quillhaven-ui-mod-manager-preview-decode quillhaven-state-tabs quillhaven-util-ui-channel quillhaven-util-threads
  PRIVATE_DEPS quillhaven-app-ui-text quillhaven-app-main-tabs quillhaven-app-menus quillhaven-data-network quillhaven-i18n krev-core qh_imgui OpenGL::GL
               spdlog::spdlog)

qh_component_test(quillhaven-ui-mod-manager-tests
  SOURCES tests/ui/mod_manager/mod_manager_test.cpp tests/ui/mod_manager/preview_images_test.cpp
  DEPS quillhaven-ui-mod-manager quillhaven-app-main-tabs quillhaven-app-menus quillhaven-i18n krev-core qh_imgui PNG::PNG
       JPEG::JPEG)

qh_component_test(quillhaven-ui-mod-manager-gui-tests XVFB
  SOURCES tests/ui/mod_manager/mod_manager_gui_test.cpp
  DEPS quillhaven-ui-mod-manager quillhaven-app-main-tabs quillhaven-app-shell quillhaven-i18n qh_imgui)

# The tab's place in the program.
qh_component(quillhaven-ui-mod-manager-app
  SOURCES src/ui/mod_manager/install.cpp
  DEPS quillhaven-ui-mod-manager
  PRIVATE_DEPS quillhaven-app-shell)
