qh_component(qh-collab-ui-draw-commands
  SOURCES src/draw_commands/painter.cpp src/draw_commands/kinds_ships.cpp src/draw_commands/kinds_zones.cpp
          src/draw_commands/kinds_overlays.cpp src/draw_commands/kinds_stats.cpp src/draw_commands/kinds_panels.cpp
          src/draw_commands/imgui_painter.cpp
  DEPS qh-collab-ui-rendering minimap-renderer-canvas qh_imgui)

qh_component_test(qh-collab-ui-draw-commands-tests
  SOURCES tests/draw_commands/imgui_painter_test.cpp
  DEPS qh-collab-ui-draw-commands)
