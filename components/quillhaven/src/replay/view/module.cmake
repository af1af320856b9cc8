# The renderer window's map view: canvas geometry, the frame, overlays, panels and input on the map.
qh_component(quillhaven-replay-view
  SOURCES src/replay/view/map_geometry.cpp src/replay/view/map_view.cpp
          src/replay/view/display_settings.cpp
          src/replay/view/draw_command_filter.cpp src/replay/view/playback_keys.cpp
          src/replay/view/flex_row.cpp src/replay/view/playback_controls.cpp src/replay/view/controls_overlay.cpp
          src/replay/view/timeline_panel.cpp src/replay/view/map_annotations.cpp
  DEPS quillhaven-replay-window qh-collab-ui-types qh-collab-ui-interaction qh_imgui
  PRIVATE_DEPS quillhaven-replay-timeline-view quillhaven-state-ui-memory krev-core quillhaven-i18n quillhaven-app-repeated-widgets quillhaven-state-tab-state krev-replay-insights-timeline qh_imgui
               quillhaven-app-frame
               fmt::fmt)

qh_component_test(quillhaven-replay-view-tests
  SOURCES tests/replay/view/map_geometry_test.cpp
          tests/replay/view/display_settings_test.cpp
          tests/replay/view/draw_command_filter_test.cpp tests/replay/view/playback_keys_test.cpp
          tests/replay/view/map_view_test.cpp
          tests/replay/view/flex_row_test.cpp tests/replay/view/controls_overlay_test.cpp
          tests/replay/view/timeline_panel_test.cpp tests/replay/view/map_annotations_test.cpp
  DEPS quillhaven-replay-view quillhaven-state-tab-state quillhaven-i18n krev-replay-insights-timeline qh_imgui
       quillhaven-state-ui-memory quillhaven-replay-timeline-view)

# The window's video export: the save and copy buttons, the GPU notice, the progress panel, the export section.
target_sources(quillhaven-replay-view PRIVATE src/replay/view/export_progress.cpp
               src/replay/view/export_start.cpp src/replay/view/export_settings.cpp)
target_link_libraries(quillhaven-replay-view PUBLIC quillhaven-replay-video-export quillhaven-state-tab-state
                      PRIVATE quillhaven-i18n quillhaven-app-repeated-widgets qh_imgui fmt::fmt krev-core spdlog::spdlog)

qh_component_test(quillhaven-replay-export-tests
  SOURCES tests/replay/view/video_export_view_test.cpp
  DEPS quillhaven-replay-view quillhaven-i18n qh_imgui)

# A real export from the sample replay, started as the save button starts it, checked with ffprobe.
qh_component_test(quillhaven-replay-export-real-tests
  SOURCES tests/replay/view/video_export_real_test.cpp
  DEPS quillhaven-replay-view quillhaven-data-game-data quillhaven-state-tab-state krev-replays nlohmann_json::nlohmann_json)

# The export section and the progress panel in a real window, written as a PNG.
qh_component_test(quillhaven-replay-export-gui-tests XVFB
  SOURCES tests/replay/view/video_export_gui_test.cpp
  DEPS quillhaven-replay-view quillhaven-app-shell quillhaven-i18n qh_imgui)

# The display settings panel in a real window.
qh_component_test(quillhaven-replay-view-settings-gui-tests XVFB
  SOURCES tests/replay/view/display_settings_gui_test.cpp
  DEPS quillhaven-replay-view quillhaven-app-shell quillhaven-i18n qh_imgui)

# The map view in a real window.
qh_component_test(quillhaven-replay-view-gui-tests XVFB
  SOURCES tests/replay/view/map_view_gui_test.cpp tests/replay/view/controls_overlay_gui_test.cpp
  DEPS quillhaven-replay-view quillhaven-app-shell quillhaven-state-tab-state quillhaven-i18n qh_imgui)

# The Copy button of the renderer's event timeline section.
target_sources(quillhaven-replay-view PRIVATE src/replay/view/timeline_copy.cpp)
target_link_libraries(quillhaven-replay-view PUBLIC krev-replay-insights-timeline PRIVATE quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-replay-timeline-copy-tests
  SOURCES tests/replay/view/timeline_copy_test.cpp
  DEPS quillhaven-replay-view quillhaven-i18n dovuzeruro-gettext qh_imgui)

# The frame painted with the annotation canvas's painter, the zoom handler, roster hovers, the advantage tooltip and
# the build and consumable tooltips.
qh_component(quillhaven-replay-view-painter
  SOURCES src/replay/view/frame_painter.cpp src/replay/view/map_zoom.cpp src/replay/view/build_tooltips.cpp
          src/replay/view/roster_hovers.cpp src/replay/view/advantage_tooltip.cpp
  DEPS quillhaven-replay-view quillhaven-app-textures minimap-renderer-canvas qh-collab-ui-draw-commands
  PRIVATE_DEPS quillhaven-app-gui-setup quillhaven-app-list-rows minimap-renderer-video minimap-renderer-export quillhaven-replay-video-export quillhaven-i18n krev-core qh_imgui
               spdlog::spdlog)

qh_component_test(quillhaven-replay-view-painter-tests
  SOURCES tests/replay/view/frame_painter_test.cpp tests/replay/view/map_zoom_test.cpp
          tests/replay/view/hovers_test.cpp
  DEPS quillhaven-replay-view-painter quillhaven-i18n qh_imgui)

# A frame of a sample battle painted through the frame painter in a real window, written as a PNG.
qh_component_test(quillhaven-replay-view-painter-gui-tests XVFB
  SOURCES tests/replay/view/frame_painter_gui_test.cpp
  DEPS quillhaven-replay-view-painter quillhaven-app-textures-gl quillhaven-replay-playback quillhaven-data-game-data
       quillhaven-app-shell quillhaven-i18n qh_imgui)

# The map's context menu in a real window.
qh_component_test(quillhaven-replay-view-annotations-gui-tests XVFB
  SOURCES tests/replay/view/map_annotations_gui_test.cpp
  DEPS quillhaven-replay-view quillhaven-app-shell quillhaven-i18n qh_imgui)
