# The video export: the one pipeline from replay bytes to an MP4 file, the export settings helpers, the job
# preparation of a replay file, and the single and batch exports that run it on their threads.
qh_component(quillhaven-video-export
  SOURCES src/video_export/pipeline.cpp src/video_export/settings_helpers.cpp src/video_export/job.cpp
          src/video_export/batch.cpp src/video_export/single.cpp
  DEPS quillhaven-export-threads quillhaven-game-data quillhaven-replay quillhaven-task quillhaven-ui-channel
       qh-platform minimap-renderer-video minimap-renderer-renderer minimap-renderer-canvas
       minimap-renderer-encoder krev-core
  PRIVATE_DEPS minimap-renderer-export minimap-renderer-assets minimap-renderer-frame-track quillhaven-renderer-assets krev-battle-world krev-battle-world-merged
               krev-replays dovuzeruro-rpc dovuzeruro-game-params quillhaven-i18n quillhaven-replay-label quillhaven-replay-listing-model
               spdlog::spdlog)

qh_component_test(quillhaven-video-export-tests
  SOURCES tests/video_export/video_export_test.cpp
  DEPS quillhaven-video-export quillhaven-renderer-assets quillhaven-game-data quillhaven-tab-state quillhaven-i18n dovuzeruro-game-params
       krev-replays nlohmann_json::nlohmann_json)

# Real encodes; apart, because the video libraries leave allocations behind in modules unloaded at exit.
qh_component_test(quillhaven-video-export-real-tests
  SOURCES tests/video_export/real_export_test.cpp
  DEPS quillhaven-video-export quillhaven-game-data quillhaven-tab-state quillhaven-renderer-assets
       minimap-renderer-export krev-replays nlohmann_json::nlohmann_json)
