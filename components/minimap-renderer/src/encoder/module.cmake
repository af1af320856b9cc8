qh_component(minimap-renderer-encoder
  SOURCES src/encoder/video_codec.cpp src/encoder/yuv.cpp src/encoder/encoder.cpp src/encoder/cpu.cpp
          src/encoder/cpu_av1.cpp src/encoder/gpu.cpp src/encoder/vulkan_video.cpp
          src/encoder/worker.cpp src/encoder/annex_b.cpp
  DEPS krev-core
  PRIVATE_DEPS minimap-renderer-error qh-platform fmt::fmt spdlog::spdlog PkgConfig::OPENH264 PkgConfig::RAV1E Vulkan::Vulkan
               Threads::Threads)

qh_component_test(minimap-renderer-encoder-tests
  SOURCES tests/encoder/video_codec_test.cpp tests/encoder/yuv_test.cpp tests/encoder/cpu_test.cpp
          tests/encoder/cpu_av1_test.cpp tests/encoder/gpu_test.cpp tests/encoder/select_test.cpp
          tests/encoder/worker_test.cpp tests/encoder/bitstream.cpp
  DEPS minimap-renderer-encoder minimap-renderer-error fmt::fmt)
