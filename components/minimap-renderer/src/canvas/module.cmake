qh_component(minimap-renderer-canvas
  SOURCES src/canvas/fonts.cpp src/canvas/pixmap.cpp src/canvas/text.cpp src/canvas/shapes.cpp
          src/canvas/frame_canvas.cpp src/canvas/labels.cpp
          src/canvas/draw_command.cpp
          src/canvas/draw_map_marks.cpp src/canvas/draw_map_overlays.cpp
          src/canvas/draw_top_bar.cpp src/canvas/draw_feeds.cpp src/canvas/draw_stats_panel.cpp
          src/canvas/roster_layout.cpp
  DEPS dovuzeruro-rpc krev-core
  PRIVATE_DEPS minimap-renderer-assets spdlog::spdlog PkgConfig::CAIRO PkgConfig::FREETYPE)

qh_component_test(minimap-renderer-canvas-tests
  SOURCES tests/canvas/fonts_test.cpp tests/canvas/text_test.cpp tests/canvas/shapes_test.cpp
          tests/canvas/frame_canvas_test.cpp tests/canvas/draw_command_test.cpp
          tests/canvas/draw_map_test.cpp tests/canvas/draw_top_bar_test.cpp
          tests/canvas/draw_feeds_test.cpp tests/canvas/draw_stats_test.cpp
          tests/canvas/draw_sample_frame_test.cpp
  DEPS minimap-renderer-canvas minimap-renderer-assets dovuzeruro-data krev-core spdlog::spdlog PNG::PNG PkgConfig::CAIRO)

qh_fuzz_target(game_font SOURCES fuzz/game_font_fuzz.cpp DEPS minimap-renderer-canvas
  SEEDS /usr/share/fonts/truetype/*/*.ttf /usr/share/fonts/truetype/*/*.ttc)
