# Small helpers every part of the interface uses: readable text colours and the short workspace name.
qh_component(quillhaven-ui-text-helpers
  SOURCES src/renderer_assets/contrast.cpp src/renderer_assets/workspace_name.cpp
  PRIVATE_DEPS krev-core)

qh_component_test(quillhaven-ui-text-helpers-tests
  SOURCES tests/renderer_assets/contrast_test.cpp tests/renderer_assets/workspace_name_test.cpp
  DEPS quillhaven-ui-text-helpers)

# The minimap's assets of each game build, loaded once and shared, with icons and fonts borrowed from
# dumped builds where a build lacks them.
qh_component(quillhaven-renderer-assets
  SOURCES src/renderer_assets/asset_sources.cpp src/renderer_assets/asset_cache.cpp
  DEPS dovuzeruro-data krev-core minimap-renderer-assets minimap-renderer-canvas quillhaven-renderer-textures
  PRIVATE_DEPS dovuzeruro-game-params krev-data-mgr-builds quillhaven-game-data spdlog::spdlog)

qh_component_test(quillhaven-renderer-assets-tests
  SOURCES tests/renderer_assets/asset_cache_test.cpp tests/renderer_assets/asset_sources_test.cpp
  DEPS quillhaven-renderer-assets dovuzeruro-data krev-core)

# The game's fonts as the GUI's "GameFont" family.
qh_component(quillhaven-renderer-fonts
  SOURCES src/renderer_assets/game_fonts.cpp
  DEPS quillhaven-gui-setup minimap-renderer-canvas qh_imgui
  PRIVATE_DEPS krev-core spdlog::spdlog)

qh_component_test(quillhaven-renderer-fonts-tests
  SOURCES tests/renderer_assets/game_fonts_test.cpp
  DEPS quillhaven-renderer-fonts quillhaven-gui-setup qh_imgui)

# The main window drawing the GameFont family after the game's fonts arrive, written as a PNG.
qh_component_test(quillhaven-renderer-fonts-gui-tests XVFB
  SOURCES tests/renderer_assets/game_fonts_gui_test.cpp
  DEPS quillhaven-renderer-fonts quillhaven-shell quillhaven-gui-setup qh_imgui)

# The icon textures of renderer windows and replay previews, uploaded through a small interface.
qh_component(quillhaven-renderer-textures
  SOURCES src/renderer_assets/textures.cpp
  DEPS krev-core minimap-renderer-canvas)

# Their uploads on the program's OpenGL 3 context.
qh_component(quillhaven-renderer-textures-gl
  SOURCES src/renderer_assets/gl_textures.cpp
  DEPS quillhaven-renderer-textures
  PRIVATE_DEPS OpenGL::GL)

qh_component_test(quillhaven-renderer-textures-tests
  SOURCES tests/renderer_assets/textures_test.cpp
  DEPS quillhaven-renderer-textures krev-core)

# One real upload and the icons drawn from it in a real window, written as a PNG.
qh_component_test(quillhaven-renderer-textures-gui-tests XVFB
  SOURCES tests/renderer_assets/textures_gui_test.cpp
  DEPS quillhaven-renderer-textures-gl quillhaven-shell qh_imgui)

qh_fuzz_target(display_name SOURCES fuzz/display_name_fuzz.cpp DEPS quillhaven-ui-text-helpers krev-core)
