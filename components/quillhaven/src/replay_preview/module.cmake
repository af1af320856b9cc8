# The replay list's hover preview: debounce, the most recently used outcomes and the one running bake.
qh_component(quillhaven-replay-preview
  SOURCES src/replay_preview/replay_preview.cpp
  DEPS quillhaven-util minimap-renderer-renderer minimap-renderer-canvas krev-core
  PRIVATE_DEPS minimap-renderer-frame-track krev-battle-world-merged krev-replays dovuzeruro-game-params
               dovuzeruro-rpc)

qh_component_test(quillhaven-replay-preview-tests
  SOURCES tests/replay_preview/replay_preview_test.cpp
  DEPS quillhaven-replay-preview minimap-renderer-assets dovuzeruro-data dovuzeruro-game-params dovuzeruro-rpc
       krev-replays)
if(QH_BUILD_TESTS)
  # The sample build that the sample replays are played with.
  target_include_directories(quillhaven-replay-preview-tests PRIVATE ${CMAKE_SOURCE_DIR}/components/krev-battle-world)
endif()
