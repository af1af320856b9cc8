/*
 * Draws the armor view used with a replay: a toolbar, the rendered ship with its labels, a
 * compass, and the trajectories styled to match. Each frame the panel gathers in one flag whether
 * undo keys, toolbar or viewport input changed the scene, and settles it once at the end, when the
 * camera has its final distance. The toolbar borrows the ship from the pane and must give it back
 * before anything else reads it. The ports supply the renderer and the scene, and
 * program_view_ports fills them for normal use.
 */
#include "quillhaven/armor_viewer/realtime_view/realtime_view.hpp"

#include "quillhaven/armor_viewer/display_controls/display_options.hpp"
#include "quillhaven/armor_viewer/display_controls/hull_rows.hpp"
#include "quillhaven/armor_viewer/pane_scene.hpp"
#include "quillhaven/armor_viewer/pane_view.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/armor_viewer/tab/pane_actions.hpp"
#include "quillhaven/armor_viewer/viewport_input.hpp"
#include "quillhaven/replay/realtime_armor_viewer/overlay_style.hpp"
#include "quillhaven/replay/realtime_armor_viewer/window_panels.hpp"
#include "quillhaven/viewport_3d/camera.hpp"
#include "quillhaven/viewport_3d/viewport.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <variant>

namespace quillhaven::armor_viewer::realtime_view {

namespace {

namespace rav = replay::realtime_armor_viewer;
namespace vp = viewport_3d;
using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::LoadedArmorShip;

ImVec2 add(ImVec2 a, ImVec2 b) { return {a.x + b.x, a.y + b.y}; }

// Paints the disc first, then its rim and the marks, as later shapes cover earlier ones. The text
// is measured so that it can be centred on the mark's position.
void draw_compass(ImDrawList& painter, ImVec2 image_corner, float yaw) {
  const ImVec2 centre = add(image_corner, ImVec2(kCompassOffset, kCompassOffset));
  painter.AddCircleFilled(centre, kCompassRadius, IM_COL32(0, 0, 0, 140), 32);
  painter.AddCircle(centre, kCompassRadius, IM_COL32(180, 180, 180, 100), 32, 1.0F);
  ImFont* font = ImGui::GetFont();
  for (const CompassMark& mark : compass_marks(centre, yaw)) {
    painter.AddLine(centre, mark.line_end, mark.colour, mark.line_width);
    const char* begin = mark.label.data();
    const char* end = begin + mark.label.size();
    const ImVec2 size = font->CalcTextSizeA(mark.label_size, FLT_MAX, 0.0F, begin, end);
    painter.AddText(font, mark.label_size,
                    ImVec2(mark.label_centre.x - size.x * 0.5F, mark.label_centre.y - size.y * 0.5F), mark.colour,
                    begin, end);
  }
}

// The toolbar over the view and what it asked for, with the ship lent to it for the frame.
bool toolbar_strip(RealtimeArmorViewer& viewer, const RealtimeViewPorts& ports) {
  ArmorPane& pane = viewer.pane;
  if (!pane.loaded) return false;
  LoadedArmorShip ship = std::move(*pane.loaded);
  // The optional would still report a value after the move, so it is cleared to show the toolbar
  // code an empty pane.
  pane.loaded.reset();
  control_strip::ToolbarOutput out;
  if (!ship.zone_materials.empty()) {
    out = control_strip::show_toolbar({pane, ship}, ports.toolbar);
    ImGui::Separator();
  }
  // Uses the local ship, so this has to happen before the ship moves back into the pane.
  if (out.hull_changed && ports.scene) ports.scene->rebuild_hull_meshes(pane, ship);
  // Must come before the steps below, since a load, a model update and the highlight all work on
  // the pane itself.
  pane.loaded = std::move(ship);
  if (out.upgrade_change) {
    // Another upgrade is a new model of the same ship.
    rav::start_ship_load(viewer);
    viewer.needs_repaint = true;
  }
  // An update needs the assets and the index of a known ship; if one is missing the request is
  // dropped.
  if (out.model_update && viewer.assets && pane.ship_param_index) {
    armor_common::ship_loading::start_model_update(pane, viewer.assets, *pane.ship_param_index, out.model_update->lod);
  }
  // Checked again because the load and update calls were given the pane after the ship went back.
  if (pane.loaded) sync_pane_highlight(pane, *pane.loaded, out.highlight);
  // Reports overlay changes only; a changed hull was already rebuilt above.
  return out.overlays_changed;
}

// Overlays are redrawn only for a changed scene, while the arcs are restyled on each call.
// Clearing the selection flag keeps the panel from coming back here in the next frame for the same
// selection.
void restyle_arcs(RealtimeArmorViewer& viewer, const RealtimeViewPorts& ports, bool scene_changed) {
  if (scene_changed && ports.scene) ports.scene->draw_overlays(viewer.pane);
  rav::restyle_trajectories(viewer);
  viewer.selection_changed = false;
  viewer.needs_repaint = true;
}

// Each arc remembers the camera distance it was built at, and one arc off by more than 0.001 is
// enough. Without arcs the answer is no.
bool arcs_out_of_date(const ArmorPane& pane) {
  return std::ranges::any_of(pane.trajectories, [&](const auto& arc) {
    return std::fabs(arc.built_at_distance - pane.viewport.camera.distance) > 0.001F;
  });
}

}  // namespace

// The tolerance ignores rounding: 0.5 to 0.52 counts as a change, 0.5 to 0.5005 does not.
bool opacity_changed(float opacity_before, float opacity_now) {
  return std::fabs(opacity_now - opacity_before) > 0.001F;
}

// Turns the camera's yaw into four directions on the screen, where y grows downwards. At yaw 0 the
// N mark points left, and after a quarter turn it points up.
std::vector<CompassMark> compass_marks(ImVec2 centre, float yaw) {
  const float c = std::cos(yaw);
  const float s = std::sin(yaw);
  const ImU32 grey = IM_COL32(180, 180, 180, 255);
  const struct {
    std::string_view label;
    ImVec2 towards;
    ImU32 colour;
    float width;
    float size;
  } directions[] = {
      {"N", {-c, -s}, IM_COL32(255, 80, 80, 255), 2.0F, 12.0F},
      {"W", {s, -c}, grey, 1.0F, 10.0F},
      {"S", {c, s}, grey, 1.0F, 10.0F},
      {"E", {-s, c}, grey, 1.0F, 10.0F},
  };
  std::vector<CompassMark> marks;
  for (const auto& d : directions) {
    const float length = std::sqrt(d.towards.x * d.towards.x + d.towards.y * d.towards.y);
    // Sine and cosine give a length of 1, so this drops marks only for a yaw that is not finite,
    // whose NaN fails the comparison.
    if (!(length >= 1e-6F)) continue;
    const ImVec2 unit(d.towards.x / length, d.towards.y / length);
    // The line ends 30 pixels from the centre and the label is centred at 40, which leaves a gap
    // between them.
    marks.push_back({d.label, add(centre, ImVec2(unit.x * 30.0F, unit.y * 30.0F)),
                     add(centre, ImVec2(unit.x * 40.0F, unit.y * 40.0F)), d.colour, d.width, d.size});
  }
  return marks;
}

void realtime_viewport_panel(RealtimeArmorViewer& viewer, const RealtimeViewPorts& ports) {
  ArmorPane& pane = viewer.pane;
  // Loading is tested first, so a ship being replaced shows the loading state even if an earlier
  // one was loaded.
  if (pane.loading) {
    rav::show_armor_loading_state();
    return;
  }
  if (!viewer.ship_loaded) {
    rav::show_armor_waiting_state();
    return;
  }
  const ImGuiIO& io = ImGui::GetIO();
  // Read before the toolbar runs, because its slider may change the value in this frame.
  const float opacity_before = pane.marker_opacity;
  bool scene_changed = armor_common::armor_viewer_state::handle_visibility_undo_keys(tab::undo_keys_this_frame(), pane);
  ImGui::BeginGroup();
  // The toolbar stands first in the expression on purpose: the other way round, an undo key would
  // short-circuit it and the toolbar would vanish for a frame.
  scene_changed = toolbar_strip(viewer, ports) || scene_changed;
  ImGui::EndGroup();

  if (!(pane.viewport.lighting == pane.lighting)) {
    pane.viewport.lighting = pane.lighting;
    pane.viewport.needs_redraw = true;
  }
  const ImVec2 size = ImGui::GetContentRegionAvail();
  // Held in a local for the whole frame, so the renderer stays alive until the drawing is done.
  const auto renderer = ports.renderer ? ports.renderer() : nullptr;
  const std::uint32_t largest = renderer ? renderer->largest_target_size : kLargestTargetSize;
  const std::uint32_t width = vp::render_size_pixels(size.x, io.DisplayFramebufferScale.x, largest);
  const std::uint32_t height = vp::render_size_pixels(size.y, io.DisplayFramebufferScale.y, largest);
  std::optional<std::uint32_t> texture;
  if (ports.render) {
    texture = ports.render(pane.viewport, width, height);
  } else if (renderer) {
    texture = vp::render_viewport_3d(pane.viewport, *renderer, width, height);
  }

  // The toolbar may have started another load, so the ship is checked again before its bounds are
  // read.
  if (texture && pane.loaded) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*texture)), size, {0, 1}, {1, 0});
    ImGui::SetCursorScreenPos(origin);
    ImGui::InvisibleButton(
        "rtav_viewport", size,
        ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const vp::ScreenRect rect{{origin.x, origin.y}, {origin.x + size.x, origin.y + size.y}};

    // The earlier camera is kept so that only real movement causes a redraw.
    const vp::OrbitCamera before = pane.viewport.camera;
    vp::orbit_camera_input(pane.viewport.camera, camera_input_from_gui(active, hovered, size),
                           vp::CameraBounds{pane.loaded->bounds_min, pane.loaded->bounds_max});
    if (vp::camera_moved(before, pane.viewport.camera)) {
      pane.viewport.needs_redraw = true;
      viewer.needs_repaint = true;
    }

    ViewportResponse response;
    response.rect = rect;
    response.id = ImGui::GetItemID();
    response.hovered = hovered;
    const ImGuiIO& input = ImGui::GetIO();
    // A release counts as a click only if the pointer stayed within the drag threshold since the
    // press, so turning the camera selects nothing.
    const bool still =
        input.MouseDragMaxDistanceSqr[ImGuiMouseButton_Left] < input.MouseDragThreshold * input.MouseDragThreshold;
    response.clicked_primary = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && still;
    if (ImGui::IsMousePosValid()) response.pointer = vp::ScreenPoint{input.MousePos.x, input.MousePos.y};
    // Materials by their keys; no plate edits while the view follows a replay.
    const MaterialNameFn as_is = [](std::string_view key) { return std::string(key); };
    if (handle_viewport_input(response, pane, as_is, false, {})) scene_changed = true;

    ImDrawList& painter = *ImGui::GetWindowDrawList();
    draw_splash_box_labels(pane, painter, rect);
    draw_camera_ring_labels(pane, painter, rect);
    show_ballistic_disclaimer(painter, rect);
    draw_compass(painter, origin, pane.viewport.camera.yaw);
  }

  // Stands outside the texture check, so changes from the toolbar count even when nothing was
  // rendered. It comes after the camera input because the arcs are compared with the distance that
  // input leaves.
  if (opacity_changed(opacity_before, pane.marker_opacity) || scene_changed || viewer.selection_changed ||
      arcs_out_of_date(pane)) {
    restyle_arcs(viewer, ports, scene_changed);
  }
}

// The scene gets no shot callback, so its overlay pass draws lines only, and the arcs are handled
// by the restyling step.
RealtimeViewPorts program_view_ports(std::function<std::shared_ptr<const viewport_3d::Viewport3dRenderer>()> renderer) {
  RealtimeViewPorts ports;
  // Copied here and moved in the next line; the other order would leave this port empty.
  ports.renderer = renderer;
  ports.scene = std::make_shared<GpuPaneScene>(std::move(renderer));
  ports.toolbar.hull_rows = display_controls::hull_menu_rows();
  ports.toolbar.display_controls.display_toggles = display_controls::display_toggles_port();
  tab::add_armor_list_controls(ports.toolbar.display_controls);
  return ports;
}

}  // namespace quillhaven::armor_viewer::realtime_view
