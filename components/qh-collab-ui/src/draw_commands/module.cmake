qh_component(qh-collab-ui-draw-commands
  SOURCES src/draw_commands/painter.cpp src/draw_commands/helpers.cpp src/draw_commands/kinds_ships.cpp
          src/draw_commands/kinds_zones.cpp src/draw_commands/kinds_overlays.cpp src/draw_commands/kinds_stats.cpp
          src/draw_commands/kinds_panels.cpp src/draw_commands/imgui_painter.cpp src/draw_commands/frame.cpp
  DEPS qh-collab-ui-rendering minimap-renderer-canvas minimap-renderer-renderer qh_imgui
  PRIVATE_DEPS krev-core)

qh_component_test(qh-collab-ui-draw-commands-tests
  SOURCES tests/draw_commands/helpers_test.cpp tests/draw_commands/kinds_map_test.cpp
          tests/draw_commands/kinds_overlays_test.cpp tests/draw_commands/kinds_panels_test.cpp
          tests/draw_commands/imgui_painter_test.cpp tests/draw_commands/frame_test.cpp
  DEPS qh-collab-ui-draw-commands)

# Frames come from peers: their bytes are decoded and every command painted.
qh_fuzz_target(paint_frame SOURCES fuzz/paint_frame_fuzz.cpp DEPS qh-collab-ui-draw-commands qh-collab-protocol)
