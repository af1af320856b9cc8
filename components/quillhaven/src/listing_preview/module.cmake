# The replay listing's hover preview in the program: the cache look-up, the bake thread and the canvas picture.
qh_component(quillhaven-listing-preview
  SOURCES src/listing_preview/listing_preview.cpp
  DEPS quillhaven-replay-preview quillhaven-replay-listing quillhaven-renderer-textures quillhaven-video-export
  PRIVATE_DEPS quillhaven-renderer-view-painter quillhaven-game-data minimap-renderer-canvas minimap-renderer-video
               minimap-renderer-export krev-core qh_imgui spdlog::spdlog)

qh_component_test(quillhaven-listing-preview-tests
  SOURCES tests/listing_preview/listing_preview_test.cpp
  DEPS quillhaven-listing-preview quillhaven-replay-listing quillhaven-tab-state quillhaven-replay-workspace
       quillhaven-ui-memory quillhaven-game-data quillhaven-i18n quillhaven-renderer-assets krev-replays qh_imgui
       qh-test-paths)

# The hover preview over a sample replay's row of the whole program in a real window, written as a PNG.
qh_component_test(quillhaven-listing-preview-gui-tests XVFB
  SOURCES tests/listing_preview/listing_preview_window_test.cpp
  DEPS quillhaven-app-services quillhaven-shell quillhaven-game-data quillhaven-i18n quillhaven-config-tables
       quillhaven-config-db quillhaven-renderer-textures-gl qh_imgui krev-core)
