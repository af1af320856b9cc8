# The replay listing's hover preview in the program: the cache look-up, the bake thread and the painted frame.
qh_component(quillhaven-ui-inspector-hover-preview
  SOURCES src/ui/inspector/hover_preview/listing_preview.cpp
  DEPS quillhaven-ui-inspector-hover-preview-model quillhaven-ui-inspector-listing quillhaven-app-textures quillhaven-replay-video-export
       qh-collab-ui-draw-commands
  PRIVATE_DEPS quillhaven-replay-view-painter quillhaven-data-game-data minimap-renderer-canvas krev-core qh_imgui
               spdlog::spdlog)

qh_component_test(quillhaven-ui-inspector-hover-preview-tests
  SOURCES tests/ui/inspector/hover_preview/listing_preview_test.cpp
  DEPS quillhaven-ui-inspector-hover-preview quillhaven-ui-inspector-listing quillhaven-state-tab-state quillhaven-state-replay-workspace
       quillhaven-state-ui-memory quillhaven-data-game-data quillhaven-i18n quillhaven-replay-assets krev-replays qh_imgui
       qh-test-paths)

# The hover preview over a sample replay's row of the whole program in a real window, written as a PNG.
qh_component_test(quillhaven-ui-inspector-hover-preview-gui-tests XVFB
  SOURCES tests/ui/inspector/hover_preview/listing_preview_window_test.cpp
  DEPS quillhaven-boot-wiring quillhaven-app-shell quillhaven-data-game-data quillhaven-i18n quillhaven-config-tables
       quillhaven-config-db quillhaven-app-textures-gl qh_imgui krev-core)

# The replay list's hover preview: debounce, the most recently used outcomes and the one running bake.
qh_component(quillhaven-ui-inspector-hover-preview-model
  SOURCES src/ui/inspector/hover_preview/replay_preview.cpp
  DEPS quillhaven-util-threads minimap-renderer-renderer minimap-renderer-canvas krev-core
  PRIVATE_DEPS minimap-renderer-frame-track krev-battle-world-merged krev-replays dovuzeruro-game-params
               dovuzeruro-rpc)

qh_component_test(quillhaven-ui-inspector-hover-preview-model-tests
  SOURCES tests/ui/inspector/hover_preview/replay_preview_test.cpp
  DEPS quillhaven-ui-inspector-hover-preview-model minimap-renderer-assets dovuzeruro-data dovuzeruro-game-params dovuzeruro-rpc
       krev-replays)
if(QH_BUILD_TESTS)
  # The sample build that the sample replays are played with.
  target_include_directories(quillhaven-ui-inspector-hover-preview-model-tests PRIVATE ${CMAKE_SOURCE_DIR}/components/krev-battle-world)
endif()
