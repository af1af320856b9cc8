# The minimap's assets of each game build, loaded once and shared, with icons and fonts borrowed from
# dumped builds where a build lacks them.
qh_component(quillhaven-replay-assets
  SOURCES src/replay/assets/asset_sources.cpp src/replay/assets/asset_cache.cpp
  DEPS dovuzeruro-data krev-core minimap-renderer-assets minimap-renderer-canvas quillhaven-app-textures
  PRIVATE_DEPS dovuzeruro-game-params krev-data-mgr-builds krev-data-mgr-cas-vfs quillhaven-data-game-data spdlog::spdlog)

qh_component_test(quillhaven-replay-assets-tests
  SOURCES tests/replay/assets/asset_cache_test.cpp tests/replay/assets/asset_sources_test.cpp
  DEPS quillhaven-replay-assets dovuzeruro-data krev-data-mgr-builds krev-data-mgr-cas krev-core)

# The game's fonts as the GUI's "GameFont" family.
qh_component(quillhaven-replay-fonts
  SOURCES src/replay/assets/game_fonts.cpp
  DEPS quillhaven-app-gui-setup minimap-renderer-canvas qh_imgui
  PRIVATE_DEPS krev-core spdlog::spdlog)

qh_component_test(quillhaven-replay-fonts-tests
  SOURCES tests/replay/assets/game_fonts_test.cpp
  DEPS quillhaven-replay-fonts quillhaven-app-gui-setup qh_imgui)

# The main window drawing the GameFont family after the game's fonts arrive, written as a PNG.
qh_component_test(quillhaven-replay-fonts-gui-tests XVFB
  SOURCES tests/replay/assets/game_fonts_gui_test.cpp
  DEPS quillhaven-replay-fonts quillhaven-app-shell quillhaven-app-gui-setup qh_imgui)

