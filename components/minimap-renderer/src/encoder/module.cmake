qh_component(minimap-renderer-encoder
  SOURCES src/encoder/video_codec.cpp)

qh_component_test(minimap-renderer-encoder-tests
  SOURCES tests/encoder/video_codec_test.cpp
  DEPS minimap-renderer-encoder)
