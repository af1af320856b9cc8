# What the program sets on the GUI context at start: fonts, image loaders, styles, zoom, theme, locale.
qh_component(quillhaven-gui-setup
  SOURCES src/gui_setup/fonts.cpp src/gui_setup/font_faces.cpp src/gui_setup/atlas.cpp src/gui_setup/images.cpp
          src/gui_setup/gui_context.cpp
  DEPS krev-core quillhaven-tab-state minimap-renderer-assets qh_imgui
  PRIVATE_DEPS quillhaven-i18n spdlog::spdlog PkgConfig::FREETYPE)

qh_component_test(quillhaven-gui-setup-tests
  SOURCES tests/gui_setup/gui_setup_test.cpp
  DEPS quillhaven-gui-setup quillhaven-i18n krev-core qh_imgui)

qh_component_test(quillhaven-gui-setup-window-tests XVFB
  SOURCES tests/gui_setup/window_test.cpp
  DEPS quillhaven-gui-setup quillhaven-shell quillhaven-viewport-3d quillhaven-i18n krev-core qh_imgui)

qh_fuzz_target(gui_font SOURCES fuzz/gui_font_fuzz.cpp DEPS quillhaven-gui-setup qh_imgui
  SEEDS /usr/share/fonts/truetype/*/*.ttf /usr/share/fonts/truetype/*/*.ttc)
