# The preview images' decoder on its own, so its fuzz target needs no GUI.
qh_component(quillhaven-mod-preview-decode
  SOURCES src/mod_manager/preview_decode.cpp
  PRIVATE_DEPS PNG::PNG JPEG::JPEG)

qh_fuzz_target(mod_preview_image SOURCES fuzz/mod_preview_image_fuzz.cpp DEPS quillhaven-mod-preview-decode)

# The mod manager tab's panes: category filters, the mod table and the selected mod's details.
qh_component(quillhaven-mod-manager
  SOURCES src/mod_manager/mod_manager.cpp src/mod_manager/preview_images.cpp
  DEPS quillhaven-mod-preview-decode quillhaven-ui quillhaven-ui-channel quillhaven-util
  PRIVATE_DEPS quillhaven-main-tabs quillhaven-menus quillhaven-network quillhaven-i18n krev-core qh_imgui OpenGL::GL
               spdlog::spdlog)

qh_component_test(quillhaven-mod-manager-tests
  SOURCES tests/mod_manager/mod_manager_test.cpp tests/mod_manager/preview_images_test.cpp
  DEPS quillhaven-mod-manager quillhaven-main-tabs quillhaven-menus quillhaven-i18n krev-core qh_imgui PNG::PNG
       JPEG::JPEG)

qh_component_test(quillhaven-mod-manager-gui-tests XVFB
  SOURCES tests/mod_manager/mod_manager_gui_test.cpp
  DEPS quillhaven-mod-manager quillhaven-main-tabs quillhaven-shell quillhaven-i18n qh_imgui)
