# The renderer window's map view: canvas geometry, the frame, overlays, panels and input on the map.
qh_component(quillhaven-renderer-view
  SOURCES src/renderer_view/map_geometry.cpp src/renderer_view/map_view.cpp
          src/renderer_view/display_settings.cpp
          src/renderer_view/draw_command_filter.cpp src/renderer_view/playback_keys.cpp
          src/renderer_view/flex_row.cpp src/renderer_view/playback_controls.cpp src/renderer_view/controls_overlay.cpp
          src/renderer_view/timeline_panel.cpp src/renderer_view/map_annotations.cpp
  DEPS quillhaven-renderer-window qh_imgui
  PRIVATE_DEPS quillhaven-inspector-panels quillhaven-ui-memory krev-core quillhaven-i18n quillhaven-shell-routines quillhaven-tab-state krev-replay-insights-timeline qh_imgui
               fmt::fmt)

qh_component_test(quillhaven-renderer-view-tests
  SOURCES tests/renderer_view/map_geometry_test.cpp
          tests/renderer_view/display_settings_test.cpp
          tests/renderer_view/draw_command_filter_test.cpp tests/renderer_view/playback_keys_test.cpp
          tests/renderer_view/map_view_test.cpp
          tests/renderer_view/flex_row_test.cpp tests/renderer_view/controls_overlay_test.cpp
          tests/renderer_view/timeline_panel_test.cpp tests/renderer_view/map_annotations_test.cpp
  DEPS quillhaven-renderer-view quillhaven-tab-state quillhaven-i18n krev-replay-insights-timeline qh_imgui
       quillhaven-ui-memory quillhaven-inspector-panels)

# The window's video export: the save and copy buttons, the GPU notice, the progress panel, the export section.
target_sources(quillhaven-renderer-view PRIVATE src/renderer_view/export_progress.cpp
               src/renderer_view/export_start.cpp src/renderer_view/export_settings.cpp)
target_link_libraries(quillhaven-renderer-view PUBLIC quillhaven-video-export quillhaven-tab-state
                      PRIVATE quillhaven-i18n quillhaven-shell-routines qh_imgui fmt::fmt krev-core spdlog::spdlog)

qh_component_test(quillhaven-renderer-export-tests
  SOURCES tests/renderer_view/video_export_view_test.cpp
  DEPS quillhaven-renderer-view quillhaven-i18n qh_imgui)

# A real export from the sample replay, started as the save button starts it, checked with ffprobe.
qh_component_test(quillhaven-renderer-export-real-tests
  SOURCES tests/renderer_view/video_export_real_test.cpp
  DEPS quillhaven-renderer-view quillhaven-game-data quillhaven-tab-state krev-replays nlohmann_json::nlohmann_json)

# The export section and the progress panel in a real window, written as a PNG.
qh_component_test(quillhaven-renderer-export-gui-tests XVFB
  SOURCES tests/renderer_view/video_export_gui_test.cpp
  DEPS quillhaven-renderer-view quillhaven-shell quillhaven-i18n qh_imgui)

# The display settings panel in a real window.
qh_component_test(quillhaven-renderer-view-settings-gui-tests XVFB
  SOURCES tests/renderer_view/display_settings_gui_test.cpp
  DEPS quillhaven-renderer-view quillhaven-shell quillhaven-i18n qh_imgui)

# The map view in a real window.
qh_component_test(quillhaven-renderer-view-gui-tests XVFB
  SOURCES tests/renderer_view/map_view_gui_test.cpp tests/renderer_view/controls_overlay_gui_test.cpp
  DEPS quillhaven-renderer-view quillhaven-shell quillhaven-tab-state quillhaven-i18n qh_imgui)

# The Copy button of the renderer's event timeline section.
target_sources(quillhaven-renderer-view PRIVATE src/renderer_view/timeline_copy.cpp)
target_link_libraries(quillhaven-renderer-view PUBLIC krev-replay-insights-timeline PRIVATE quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-renderer-timeline-copy-tests
  SOURCES tests/renderer_view/timeline_copy_test.cpp
  DEPS quillhaven-renderer-view quillhaven-i18n dovuzeruro-gettext qh_imgui)

# The frame painted with the minimap's CPU canvas, the zoom handler, roster hovers, the advantage tooltip and
# the build and consumable tooltips.
qh_component(quillhaven-renderer-view-painter
  SOURCES src/renderer_view/canvas_painter.cpp src/renderer_view/map_zoom.cpp src/renderer_view/build_tooltips.cpp
          src/renderer_view/roster_hovers.cpp src/renderer_view/advantage_tooltip.cpp
  DEPS quillhaven-renderer-view quillhaven-renderer-textures minimap-renderer-canvas
  PRIVATE_DEPS quillhaven-settings-tab-list-rows minimap-renderer-video minimap-renderer-export quillhaven-video-export quillhaven-i18n krev-core qh_imgui
               spdlog::spdlog)

qh_component_test(quillhaven-renderer-view-painter-tests
  SOURCES tests/renderer_view/canvas_painter_test.cpp tests/renderer_view/map_zoom_test.cpp
          tests/renderer_view/hovers_test.cpp
  DEPS quillhaven-renderer-view-painter quillhaven-i18n qh_imgui)

# A frame of a sample battle painted through the canvas painter in a real window, written as a PNG.
qh_component_test(quillhaven-renderer-view-painter-gui-tests XVFB
  SOURCES tests/renderer_view/canvas_painter_gui_test.cpp
  DEPS quillhaven-renderer-view-painter quillhaven-renderer-textures-gl quillhaven-renderer-playback quillhaven-game-data
       quillhaven-shell quillhaven-i18n qh_imgui)

# The map's context menu in a real window.
qh_component_test(quillhaven-renderer-view-annotations-gui-tests XVFB
  SOURCES tests/renderer_view/map_annotations_gui_test.cpp
  DEPS quillhaven-renderer-view quillhaven-shell quillhaven-i18n qh_imgui)
