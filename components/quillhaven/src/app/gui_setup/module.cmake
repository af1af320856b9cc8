# What the program sets on the GUI context at start: fonts, image loaders, styles, zoom, theme, locale.
qh_component(quillhaven-app-gui-setup
  SOURCES src/app/gui_setup/fonts.cpp src/app/gui_setup/font_faces.cpp src/app/gui_setup/atlas.cpp src/app/gui_setup/images.cpp
          src/app/gui_setup/gui_context.cpp
  DEPS krev-core quillhaven-state-tab-state minimap-renderer-assets qh_imgui
  PRIVATE_DEPS quillhaven-i18n spdlog::spdlog PkgConfig::FREETYPE qh-collab-ui-interaction)

qh_component_test(quillhaven-app-gui-setup-tests
  SOURCES tests/app/gui_setup/gui_setup_test.cpp
  DEPS quillhaven-app-gui-setup quillhaven-i18n krev-core qh_imgui)

qh_component_test(quillhaven-app-gui-setup-window-tests XVFB
  SOURCES tests/app/gui_setup/window_test.cpp
  DEPS quillhaven-app-gui-setup quillhaven-app-shell quillhaven-viewport-3d quillhaven-i18n krev-core qh_imgui)

qh_fuzz_target(gui_font SOURCES fuzz/gui_font_fuzz.cpp DEPS quillhaven-app-gui-setup qh_imgui
  SEEDS /usr/share/fonts/truetype/*/*.ttf /usr/share/fonts/truetype/*/*.ttc)
