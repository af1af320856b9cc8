# The video export: the one pipeline from replay bytes to an MP4 file, the export settings helpers, the job
# preparation of a replay file, and the single and batch exports that run it on their threads.
qh_component(quillhaven-replay-video-export
  SOURCES src/replay/video_export/pipeline.cpp src/replay/video_export/settings_helpers.cpp src/replay/video_export/job.cpp
          src/replay/video_export/batch.cpp src/replay/video_export/single.cpp
  DEPS quillhaven-replay-export-threads quillhaven-data-game-data quillhaven-state-render-options quillhaven-state-task quillhaven-util-ui-channel
       qh-platform minimap-renderer-video minimap-renderer-renderer minimap-renderer-canvas
       minimap-renderer-encoder minimap-renderer-export krev-core quillhaven-i18n
  PRIVATE_DEPS minimap-renderer-assets minimap-renderer-frame-track quillhaven-replay-assets krev-battle-world krev-battle-world-merged
               krev-replays dovuzeruro-rpc dovuzeruro-game-params quillhaven-replay-label quillhaven-state-listing
               spdlog::spdlog)

qh_component_test(quillhaven-replay-video-export-tests
  SOURCES tests/replay/video_export/video_export_test.cpp
  DEPS quillhaven-replay-video-export quillhaven-replay-assets quillhaven-data-game-data quillhaven-state-tab-state quillhaven-i18n dovuzeruro-game-params
       krev-replays nlohmann_json::nlohmann_json)

# Real encodes; apart, because the video libraries leave allocations behind in modules unloaded at exit.
qh_component_test(quillhaven-replay-video-export-real-tests
  SOURCES tests/replay/video_export/real_export_test.cpp
  DEPS quillhaven-replay-video-export quillhaven-data-game-data quillhaven-state-tab-state quillhaven-replay-assets
       minimap-renderer-export krev-replays nlohmann_json::nlohmann_json quillhaven-i18n)
