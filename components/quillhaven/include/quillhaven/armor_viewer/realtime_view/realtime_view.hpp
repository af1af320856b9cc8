#pragma once
// The realtime armor viewer's 3D area: the pane's toolbar over the ship's viewport, the orbit camera, plate
// hover, a compass, and the arcs of the logged shells coloured by the salvo log's selection.

#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_viewer/control_strip/control_strip.hpp"
#include "quillhaven/armor_viewer/trajectory_overlay.hpp"
#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"

#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace quillhaven::armor_viewer::realtime_view {

using replay::realtime_armor_viewer::RealtimeArmorViewer;

// What the area draws and uploads with.
struct RealtimeViewPorts {
  std::function<std::shared_ptr<const viewport_3d::Viewport3dRenderer>()> renderer;  // none: nothing rendered
  std::shared_ptr<armor_common::ship_loading::PaneScene> scene;                      // none: no uploads
  control_strip::ControlStripPorts toolbar;
  // Renders the viewport at a size in pixels; none: the renderer above.
  std::function<std::optional<std::uint32_t>(viewport_3d::Viewport3d&, std::uint32_t, std::uint32_t)> render;
};

// The arcs are built again when the marker opacity moved by more than 0.001 since `opacity_before`.
[[nodiscard]] bool opacity_changed(float opacity_before, float opacity_now);

// One compass direction: its line end and label centre, drawn from the compass centre.
struct CompassMark {
  std::string_view label;
  ImVec2 line_end;
  ImVec2 label_centre;
  ImU32 colour;
  float line_width;
  float label_size;
};
inline constexpr float kCompassOffset = 42.0F;
inline constexpr float kCompassRadius = 34.0F;
// N, W, S and E for a camera yaw in radians (screen y grows downwards); a direction too short is left out.
[[nodiscard]] std::vector<CompassMark> compass_marks(ImVec2 centre, float yaw);

// The central area's body for this frame, with the viewer's lock held by the caller.
void realtime_viewport_panel(RealtimeArmorViewer& viewer, const RealtimeViewPorts& ports);
// The realtime viewer window's name for its central area.
inline void realtime_armor_central_view(RealtimeArmorViewer& viewer, const RealtimeViewPorts& ports) {
  realtime_viewport_panel(viewer, ports);
}

// The ports of the program: the working state's renderer, the GPU pane scene and the toolbar's pop-up bodies.
[[nodiscard]] RealtimeViewPorts program_view_ports(
    std::function<std::shared_ptr<const viewport_3d::Viewport3dRenderer>()> renderer);

}  // namespace quillhaven::armor_viewer::realtime_view
