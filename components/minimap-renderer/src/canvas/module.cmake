qh_component(minimap-renderer-canvas
  SOURCES src/canvas/fonts.cpp src/canvas/pixmap.cpp src/canvas/text.cpp src/canvas/shapes.cpp
          src/canvas/frame_canvas.cpp src/canvas/labels.cpp
  PRIVATE_DEPS krev-core spdlog::spdlog PkgConfig::CAIRO PkgConfig::FREETYPE)

qh_component_test(minimap-renderer-canvas-tests
  SOURCES tests/canvas/fonts_test.cpp tests/canvas/text_test.cpp tests/canvas/shapes_test.cpp
          tests/canvas/frame_canvas_test.cpp
  DEPS minimap-renderer-canvas krev-core spdlog::spdlog PNG::PNG)

qh_fuzz_target(game_font SOURCES fuzz/game_font_fuzz.cpp DEPS minimap-renderer-canvas)
