/*
 * Draws one armor pane for a frame and turns mouse and keyboard input over it into camera,
 * selection and overlay changes. The frame runs in a fixed order: controls first, then overlay
 * lines, camera animation and light indicator, then the render to a texture, and last the input on
 * that image and the labels painted over it. Most helpers take plain values and return a mesh,
 * rectangle or flag, while show_armor_pane holds the order and sets the redraw flag. While
 * controls or overlay builders run, the ship is moved out of the pane, so they receive it as an
 * argument. The last function connects all this to the tab through ports, several of which may be
 * left empty.
 */
#include "quillhaven/armor_viewer/pane_view.hpp"

#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/armor_viewer/analysis/pane_shots.hpp"
#include "quillhaven/armor_viewer/analysis_window/analysis_window.hpp"
#include "quillhaven/armor_viewer/armor_lists/armor_lists.hpp"
#include "quillhaven/armor_viewer/display_controls/display_options.hpp"
#include "quillhaven/armor_viewer/display_controls/hull_rows.hpp"
#include "quillhaven/armor_viewer/export_dialog/export_dialog.hpp"
#include "quillhaven/armor_viewer/pane_scene.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/armor_viewer/tab/gpu_pane.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/viewport_3d/picking.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/orbit_camera/orbit_camera.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

namespace quillhaven::armor_viewer {

namespace {

using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::LoadedArmorShip;
namespace vp = viewport_3d;
namespace vm = viewport_3d::vector_math;

// Radians in one degree, so 180 times this gives about 3.14159.
constexpr float kDegrees = 0.017453292F;
constexpr float kDisplayWindowMinWidth = 280.0F;
constexpr float kPi = 3.1415927F;

// Arrow keys have no ASCII code, so their index comes from ImGui's key map, unlike the letters
// below.
bool key_down(ImGuiKey key) { return ImGui::IsKeyDown(ImGui::GetKeyIndex(key)); }

// Letter keys by their code: the GLFW backend puts its key codes, equal to ASCII for letters, in KeysDown.
bool letter_down(char letter) { return ImGui::IsKeyDown(static_cast<int>(letter)); }

// Ctrl with a letter pressed this frame; never while a text field takes the keyboard.
bool command_pressed(char letter) {
  const ImGuiIO& io = ImGui::GetIO();
  // The last argument turns key repeat off, so a held key toggles its mode once and not over and
  // over.
  return io.KeyCtrl && !io.WantTextInput && ImGui::IsKeyPressed(static_cast<int>(letter), false);
}

// Whether the button, released or held, has not moved past the drag threshold since it went down.
bool still(ImGuiMouseButton button) {
  const ImGuiIO& io = ImGui::GetIO();
  // Both sides are squared distances, which saves a root: with a threshold of 6, a pointer that
  // strayed 3 across and 4 down gives 25 < 36 and still counts as still. ImGui keeps the largest
  // distance until the next press, so it can be read in the frame of the release.
  return io.MouseDragMaxDistanceSqr[button] < io.MouseDragThreshold * io.MouseDragThreshold;
}

// The port is optional; without it the request is dropped.
void repaint(const PaneViewPorts& ports) {
  if (ports.request_repaint) ports.request_repaint();
}

std::chrono::steady_clock::time_point now(const PaneViewPorts& ports) {
  // The result is subtracted from the pane's light_changed_at, so a clock given through the port
  // must be the one that stamped that time.
  return ports.now ? ports.now() : std::chrono::steady_clock::now();
}

// Runs `body` with the pane's ship taken out of it and puts the ship back, so nothing reads a ship its
// pane is changing.
template <class Body>
void with_ship_taken_out(ArmorPane& pane, Body&& body) {
  // An empty pane skips the body altogether, so callers need no check of their own.
  if (!pane.loaded) return;
  LoadedArmorShip ship = std::move(*pane.loaded);
  // A moved-from optional still reports a value, so without the reset the body would find a hollow
  // ship in the pane.
  pane.loaded.reset();
  body(ship);
  // This overwrites whatever the pane holds by now, so the body must not store a ship there
  // itself.
  pane.loaded = std::move(ship);
}

// Shows the display options as a window of their own. The dirty flag is only raised here, never
// lowered, so changes the caller noted earlier in the frame survive.
void display_window(ArmorPane& pane, const LoadedArmorShip& ship, tab::ArmorPaneViewer& viewer,
                    const PaneViewPorts& ports, bool& dirty) {
  // ImGui takes a window's identity from the part after the three hashes, so the window keeps its
  // place when the ship or the language changes, and two panes with the same ship get separate
  // windows.
  const std::string title = std::string(quillhaven_i18n::text("ui.armor.display")) + " - " + title_safe(ship.name) +
                            "###armor_display_window" + std::to_string(pane.id);
  // Opens as wide as its rows with their labels; its fields keep the pop-up's width, which a share of
  // the window's width would make wider with every fitting.
  ImGui::SetNextWindowSize(ImVec2(0, 0), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(kDisplayWindowMinWidth, 0), ImVec2(FLT_MAX, FLT_MAX));
  bool open = true;
  // False for a collapsed or fully clipped window; the rows are then skipped, but the width and
  // the window must still be popped and ended below.
  const bool shown = ImGui::Begin(title.c_str(), &open);
  ImGui::PushItemWidth(ImGui::GetFontSize() * 16.0F);
  if (shown) {
    if (ports.display_controls.display_toggles) {
      if (ports.display_controls.display_toggles(pane, ship, viewer.legend_toggle, viewer.show_legend)) dirty = true;
    } else {
      const auto text = quillhaven_i18n::text("ui.messages.feature_unavailable");
      ImGui::PushTextWrapPos(0);
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
      ImGui::PopTextWrapPos();
    }
    // The opacity row appears only while there are trajectories for it to act on.
    if (!pane.trajectories.empty()) armor_lists::show_marker_opacity_row(pane.marker_opacity);
  }
  ImGui::PopItemWidth();
  ImGui::End();
  // The close button clears the flag, and the caller then stops calling this function from the
  // next frame.
  pane.display_window_open = open;
}

// Rebuilds the fading light indicator from nothing in each frame. The old meshes go before the
// checks, so an indicator that has run out, or whose light was turned off, disappears instead of
// staying in the scene.
void update_light_indicator(ArmorPane& pane, const PaneViewPorts& ports) {
  for (const vp::MeshId id : pane.light_indicator_meshes) vp::remove_viewport_mesh(pane.viewport, id);
  pane.light_indicator_meshes.clear();
  if (!pane.light_changed_at || !pane.lighting.enabled || !pane.loaded) return;
  const float seconds = std::chrono::duration<float>(now(ports) - *pane.light_changed_at).count();
  // Once the time is over no mesh is added and no repaint is asked for, which ends the chain of
  // frames.
  if (!(seconds < kLightIndicatorSeconds)) return;
  const vp::LineMesh mesh =
      light_indicator_mesh(pane.lighting, pane.loaded->bounds_min, pane.loaded->bounds_max, seconds);
  if (mesh.empty()) return;
  pane.light_indicator_meshes.push_back(
      vp::add_world_mesh(pane.viewport, mesh.vertices, mesh.indices, vp::RenderLayer::Overlay));
  // The fade needs another frame even if no input arrives; the last of these frames removes the
  // mesh.
  repaint(ports);
}

float scene_diagonal(const LoadedArmorShip& ship) { return vm::length(vm::sub(ship.bounds_max, ship.bounds_min)); }

// Step of the perspective view; true when the camera changed.
bool perspective_step(ArmorPane& pane, bool dragged, bool hovered, ImVec2 delta, float scroll,
                      const PaneViewPorts& ports) {
  // The input goes in first, so the pose below is computed from this frame's yaw, pitch and zoom.
  bool changed = perspective_camera_input(pane.perspective_camera, dragged, delta, hovered, scroll);
  // Without a ship or a pose the viewport's camera stays as it was, yet the caller still learns
  // that the input changed something.
  if (!pane.loaded || !ports.perspective_pose) return changed;
  auto pose = ports.perspective_pose(pane, *pane.loaded);
  if (!pose) return changed;
  // The pose comes in the ship's own axes, so position and direction both need the viewport's
  // rotation before the camera can use them.
  pose->eye = vp::rotate_to_world(pane.viewport, pose->eye);
  pose->direction = vp::rotate_to_world(pane.viewport, pose->direction);
  const float diagonal = scene_diagonal(*pane.loaded);
  const PerspectiveView view =
      apply_perspective_view(pane.viewport.camera, *pose, pane.perspective_camera.fov_deg, diagonal);
  if (view.changed) {
    pane.viewport.needs_redraw = true;
    changed = true;
  }
  // The marker is replaced when the view moved and made when there is none; a camera at rest keeps
  // its mesh.
  if (view.changed || pane.aim_marker_meshes.empty()) {
    for (const vp::MeshId id : pane.aim_marker_meshes) vp::remove_viewport_mesh(pane.viewport, id);
    pane.aim_marker_meshes.clear();
    const vp::LineMesh marker = aim_marker_mesh(view.aim, diagonal);
    pane.aim_marker_meshes.push_back(
        vp::add_world_mesh(pane.viewport, marker.vertices, marker.indices, vp::RenderLayer::Overlay));
  }
  return changed;
}

// Intersects the image with the window's clip rectangle, so that the gizmo sits in the corner the
// user can see. An image ending at x = 800 in a window clipped at 600 gives a right edge of 600.
vp::ScreenRect visible_part(const vp::ScreenRect& image) {
  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  return {{std::max(image.min.x, clip.Min.x), std::max(image.min.y, clip.Min.y)},
          {std::min(image.max.x, clip.Max.x), std::min(image.max.y, clip.Max.y)}};
}

namespace oc = quillhaven_viewmodel::orbit_camera;

oc::Vec3 widen(const std::array<float, 3>& v) { return {v[0], v[1], v[2]}; }
oc::Radii widen(const std::array<float, 2>& v) { return {v[0], v[1]}; }
vp::Vec3 narrow(const oc::Vec3& v) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// A weapon group's camera as the view model takes it: the inner ellipse from the closest to the widest
// field of view, the outer one as the zoom path's far end.
oc::ShipCameraParams camera_params(const dovuzeruro::game_params::CameraTrajectory& trajectory) {
  oc::ShipCameraParams params;
  params.code = trajectory.tags;
  // In these pairs index 0 is the near end and index 1 the far end, for the centres and the radii
  // alike.
  params.near_point = widen(trajectory.pos_center[0]);
  params.far_point = widen(trajectory.pos_center[1]);
  params.near_radii = widen(trajectory.semi_axes[0]);
  params.far_radii = widen(trajectory.semi_axes[1]);
  params.no_bump = trajectory.ignore_height_multiplier;
  // A trajectory without an outer ellipse leaves the secondary set at its default.
  if (trajectory.outer) {
    const auto& outer = *trajectory.outer;
    params.secondary = oc::SecondaryCameraSet{widen(outer.pos_center[0]), widen(outer.pos_center[1]),
                                              widen(outer.semi_axes[0]), widen(outer.semi_axes[1]),
                                              static_cast<std::uint8_t>(outer.ignore_height_multiplier ? 1 : 0)};
  }
  return params;
}

}  // namespace

// Works in two passes: the first finds where the eye and its target lie, which sets how steep the
// pitch may be, and the second computes the eye with the limited pitch. The limited pitch is
// written back to the pane, so this call changes its camera. A weapon group without a camera gives
// no pose.
std::optional<PerspectivePose> perspective_camera_pose(ArmorPane& pane, const LoadedArmorShip& ship) {
  const auto config = std::ranges::find_if(ship.cameras, [&](const auto& c) { return c.first == pane.weapon_group; });
  if (config == ship.cameras.end()) return std::nullopt;
  const oc::ShipCameraParams params = camera_params(config->second);
  armor_common::armor_viewer_state::PerspectiveCamera& camera = pane.perspective_camera;
  oc::CameraView view{camera.yaw, camera.pitch, camera.zoom,
                      camera.projection == armor_common::armor_viewer_state::PerspectiveProjection::ThroughCenter};
  const oc::CameraPose pose =
      oc::orbit_camera_pose(view, params, pane.camera_fov, pane.camera_height, ship.vertical_offset);
  // Distance between eye and target on the ground plane, with the height left out.
  const double horizontal = std::hypot(pose.eye[0] - pose.target[0], pose.eye[2] - pose.target[2]);
  // The limit is the angle from the eye down to the point at height zero below or above the
  // target. An eye 50 up and 100 away gives atan(0.5), about 0.46, so a pitch of 1.0 is cut to
  // 0.46. With the eye right over the target the division would fail, and 1.4 is used.
  const double limit = horizontal > 0.001 ? std::max(std::atan(pose.eye[1] / horizontal), 0.03) : 1.4;
  camera.pitch = static_cast<float>(std::clamp(static_cast<double>(camera.pitch), 0.03, std::max(limit, 0.03)));
  // The view holds its own copy of the pitch, so it must be updated before the second pass.
  view.pitch = camera.pitch;
  const oc::CameraEye eye =
      oc::orbit_camera_eye(view, params, pane.camera_fov, pane.camera_height, ship.vertical_offset);
  return PerspectivePose{narrow(eye.eye), narrow(eye.direction)};
}

void GpuPaneScene::build_overlay_lines(ArmorPane& pane, const LoadedArmorShip& ship) {
  // The callback rebuilds the hull with the ship passed in, not with pane.loaded, which is empty
  // while draw_overlays runs this.
  armor_viewer::build_overlay_lines(pane, ship, [&](ArmorPane& p) { rebuild_hull_meshes(p, ship); });
}

// The renderer is asked for at every rebuild and not stored, so one that appears after this object
// was made is still used.
void GpuPaneScene::rebuild_hull_meshes(ArmorPane& pane, const LoadedArmorShip& ship) {
  // Without the window's renderer nothing is drawn, and the tab says so.
  if (const auto renderer = renderer_ ? renderer_() : nullptr) tab::rebuild_hull_meshes(pane, ship, *renderer);
}

// The lines are built with the ship taken out, the shots drawn once it is back. The shot callback
// is optional and runs for a pane without a ship too.
void GpuPaneScene::draw_overlays(ArmorPane& pane) {
  with_ship_taken_out(pane, [&](LoadedArmorShip& ship) { build_overlay_lines(pane, ship); });
  if (redraw_shots) redraw_shots(pane);
}

// Moves a running snap on by one frame and tells whether it goes on. The last step still moves the
// camera but returns false, so a caller must redraw after that step too.
bool advance_camera_animation(vp::OrbitCamera& camera, float seconds) {
  vp::SnapAnimation& snap = camera.snap;
  if (!snap.active) return false;
  // A negative, infinite or NaN frame time adds nothing, which keeps the animation from running
  // backwards or ending in NaN.
  snap.elapsed += std::isfinite(seconds) && seconds > 0 ? seconds : 0.0F;
  // A duration of zero or less counts as finished, so the camera jumps straight to its end.
  const float t = snap.duration > 0 ? std::clamp(snap.elapsed / snap.duration, 0.0F, 1.0F) : 1.0F;
  // Cubic easing, slow at both ends: t = 0.25 gives 0.0625, t = 0.5 gives 0.5 and t = 0.75 gives
  // 0.9375.
  const float e = t < 0.5F ? 4 * t * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) * (2 - 2 * t) / 2;
  camera.yaw = snap.from_yaw + (snap.to_yaw - snap.from_yaw) * e;
  // The limit applies to the blended value, so a snap that starts or ends past the highest pitch
  // stays within it.
  camera.pitch = std::clamp(snap.from_pitch + (snap.to_pitch - snap.from_pitch) * e, -vp::kMaxPitch, vp::kMaxPitch);
  if (t >= 1) snap.active = false;
  return snap.active;
}

vp::CameraInput camera_input_from_gui(bool item_active, bool item_hovered, ImVec2 size) {
  const ImGuiIO& io = ImGui::GetIO();
  vp::CameraInput input;
  // The drag threshold is zero, so the camera follows from the first pixel. Needing the active
  // item means the press began on the view, and the drag goes on when the pointer leaves it.
  input.primary_dragged = item_active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0F);
  input.middle_dragged = item_active && ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0F);
  input.hovered = item_hovered;
  input.primary_double_clicked = item_hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  input.pointer_delta = {io.MouseDelta.x, io.MouseDelta.y};
  input.image_size = {size.x, size.y};
  input.scroll_y = io.MouseWheel * kScrollPointsPerNotch;
  // Movement keys count only with the pointer over this view, so one pane moves and not all of
  // them, and typing in a text field moves none.
  if (item_hovered && !io.WantTextInput) {
    input.w = letter_down('W');
    input.s = letter_down('S');
    input.a = letter_down('A');
    input.d = letter_down('D');
    input.up = key_down(ImGuiKey_UpArrow);
    input.down = key_down(ImGuiKey_DownArrow);
    input.left = key_down(ImGuiKey_LeftArrow);
    input.right = key_down(ImGuiKey_RightArrow);
  }
  return input;
}

// Builds a line from the origin towards the light with a small star at its end. The mesh is empty
// when lighting is off or the time is up, and the negated comparison sends a NaN time the same
// way.
vp::LineMesh light_indicator_mesh(const state::armor_viewer::LightingSettings& lighting, const vp::Vec3& bounds_min,
                                  const vp::Vec3& bounds_max, float seconds) {
  vp::LineMesh mesh;
  if (!lighting.enabled || !(seconds < kLightIndicatorSeconds)) return mesh;
  // Falls evenly from 1 to 0 and becomes the alpha of every line; halfway through the time it is
  // 0.5.
  const float fade = std::clamp(1 - seconds / kLightIndicatorSeconds, 0.0F, 1.0F);
  // The wider of the two horizontal sides sets the length: a ship 100 long gives a radius of 65,
  // while one under about 7.7 gets the floor of 5.
  const float extent = std::max(bounds_max[0] - bounds_min[0], bounds_max[2] - bounds_min[2]);
  // A ship without bounds still gets an indicator of the floor size.
  const float radius = std::max(0.65F * (std::isfinite(extent) ? extent : 0.0F), 5.0F);
  const float a = lighting.azimuth_deg * kDegrees;
  const float e = lighting.elevation_deg * kDegrees;
  // Azimuth turns from +z towards +x and elevation lifts towards +y, so azimuth 90 with elevation
  // 0 points along +x.
  const vp::Vec3 d{std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)};
  const float length = vm::length(d);
  // Written as negations so that NaN angles, which make the length NaN, end here with an empty
  // mesh.
  if (!(radius >= 1e-6F) || !(length >= 1e-6F)) return mesh;
  const vp::Vec3 light = vm::scale(d, radius / length);
  const std::array<float, 4> colour{1.0F, 0.85F, 0.25F, fade};
  vp::push_line_segment_3d(mesh.vertices, mesh.indices, {0, 0, 0}, light, colour, colour);
  const float s = std::max(0.12F * radius, 0.5F);
  // One segment along each axis, centred on the light's end, so the star can be seen from any
  // side. A radius of 65 gives arms of 7.8.
  for (int axis = 0; axis < 3; ++axis) {
    vp::Vec3 step{0, 0, 0};
    step[static_cast<std::size_t>(axis)] = s;
    vp::push_line_segment_3d(mesh.vertices, mesh.indices, vm::sub(light, step), vm::add(light, step), colour, colour);
  }
  return mesh;
}

// Keeps 8 pixels from the top and right edges: a visible right edge at 600 puts the square's right
// side at 592. The same square serves for hit tests and for drawing, so both must take it from
// here.
vp::ScreenRect gizmo_square(const vp::ScreenRect& visible_image) {
  const float right = visible_image.max.x - 8;
  const float top = visible_image.min.y + 8;
  return {{right - kGizmoSize, top}, {right, top + kGizmoSize}};
}

// Reports that input arrived, not that a value moved: a drag against a limit, or one held without
// motion, still returns true.
bool perspective_camera_input(armor_common::armor_viewer_state::PerspectiveCamera& camera, bool dragged,
                              ImVec2 pointer_delta, bool hovered, float scroll) {
  bool changed = false;
  if (dragged) {
    // A drag of 100 pixels turns the camera by 0.5 radians.
    camera.yaw += pointer_delta.x * -0.005F;
    camera.pitch += pointer_delta.y * 0.005F;
    changed = true;
  }
  if (hovered && scroll != 0) {
    camera.zoom += scroll * -0.001F;
    changed = true;
  }
  // The limits are applied without input too, so values set elsewhere come back into range before
  // a pose is computed from them.
  camera.pitch = std::clamp(camera.pitch, 0.03F, 1.4F);
  camera.zoom = std::clamp(camera.zoom, 0.0F, 1.0F);
  camera.fov_deg = std::clamp(camera.fov_deg, 30.0F, 120.0F);
  return changed;
}

// Points the orbit camera from the pose's eye at the spot where its line of sight meets height
// zero, and returns that spot with whether the view differs from before.
PerspectiveView apply_perspective_view(vp::OrbitCamera& camera, const PerspectivePose& pose, float fov_deg,
                                       float scene_diagonal) {
  const vp::Vec3& eye = pose.eye;
  const vp::Vec3& direction = pose.direction;
  // Distance along the ray to height zero: an eye 20 up with a direction y of -0.1 gives 200. A
  // level or rising ray never gets there, so the divisor is held at -0.0001 and the distance ends
  // at the cap of 5000.
  const float t = std::clamp(-eye[1] / std::min(direction[1], -0.0001F), 0.0F, 5000.0F);
  const vp::Vec3 aim = vm::add(eye, vm::scale(direction, t));
  const float fov = fov_deg * kDegrees;
  // Must be compared before the camera is overwritten below. The small tolerances keep rounding
  // from counting as movement, which would redraw a resting view in each frame.
  const bool changed = vm::length(vm::sub(eye, camera.eye())) > 1e-4F ||
                       vm::length(vm::sub(aim, camera.target)) > 1e-4F || std::abs(fov - camera.fov_y) > 1e-5F;
  camera.look_from(eye, aim);
  camera.fov_y = fov;
  camera.near = 0.05F;
  // The far plane grows with the scene, so a diagonal of 200 gives 1600; missing or infinite
  // bounds fall back to 10.
  camera.far = std::max(8 * (std::isfinite(scene_diagonal) ? scene_diagonal : 0.0F), 10.0F);
  return {aim, changed};
}

// Builds a flat circle with a cross in it at the height of the aim point. The radius is 3 percent
// of the scene's diagonal, so 100 gives 3, held between 1 and 8 to stay visible on small ships and
// modest on large ones.
vp::LineMesh aim_marker_mesh(const vp::Vec3& aim, float scene_diagonal) {
  vp::LineMesh mesh;
  const float r = std::clamp(0.03F * (std::isfinite(scene_diagonal) ? scene_diagonal : 0.0F), 1.0F, 8.0F);
  const std::array<float, 4> colour{1.0F, 0.6F, 0.1F, 0.85F};
  const auto on_circle = [&](int k) {
    const float q = static_cast<float>(k) / 48.0F * 2 * kPi;
    return vp::Vec3{aim[0] + r * std::cos(q), aim[1], aim[2] + r * std::sin(q)};
  };
  // Each step covers 7.5 degrees, and the last one ends at k = 48, a full turn, which closes the
  // circle.
  for (int k = 0; k < 48; ++k)
    vp::push_line_segment_3d(mesh.vertices, mesh.indices, on_circle(k), on_circle(k + 1), colour, colour);
  const float half = r / 2;
  vp::push_line_segment_3d(mesh.vertices, mesh.indices, {aim[0] - half, aim[1], aim[2]},
                           {aim[0] + half, aim[1], aim[2]}, colour, colour);
  vp::push_line_segment_3d(mesh.vertices, mesh.indices, {aim[0], aim[1], aim[2] - half},
                           {aim[0], aim[1], aim[2] + half}, colour, colour);
  return mesh;
}

void draw_splash_box_labels(const ArmorPane& pane, ImDrawList& painter, const vp::ScreenRect& image) {
  if (!pane.show_splash_boxes) return;
  ImFont* font = ImGui::GetFont();
  constexpr float kSize = 11.0F;
  for (const auto& [name, anchor] : pane.splash_box_labels) {
    // Anchors are kept in the ship's axes, so they are rotated like the model before projection;
    // otherwise the labels would stay behind when the ship is turned.
    const auto at = vp::project_to_screen(pane.viewport.camera, vp::rotate_to_world(pane.viewport, anchor), image);
    // Skips anchors that have no screen position as well as those outside the image, since the
    // draw list would paint over neighbouring widgets.
    if (!at || !image.contains(*at)) continue;
    const ImVec2 text = font->CalcTextSizeA(kSize, 1e30F, 0, name.c_str(), name.c_str() + name.size());
    // Centres the text over the anchor with its lower edge 2 pixels above it: text 40 by 11 at
    // (100, 100) starts at (80, 87).
    const ImVec2 min{at->x - text.x / 2, at->y - 2 - text.y};
    painter.AddRectFilled({min.x - 3, min.y - 1}, {min.x + text.x + 3, min.y + text.y + 1}, IM_COL32(0, 0, 0, 150),
                          3.0F);
    painter.AddText(font, kSize, min, IM_COL32(255, 255, 255, 230), name.c_str(), name.c_str() + name.size());
  }
}

// The label hangs on the ring's end along +x, raised by the ring's vertical offset.
vp::Vec3 camera_ring_label_anchor(const state::armor_viewer::CameraRing& ring) {
  return {ring.center[0] + ring.semi_x, ring.center[1] + ring.vertical_offset, ring.center[2]};
}

void draw_camera_ring_labels(const ArmorPane& pane, ImDrawList& painter, const vp::ScreenRect& image) {
  if (!pane.show_camera_rings) return;
  ImFont* font = ImGui::GetFont();
  constexpr float kSize = 11.0F;
  for (const state::armor_viewer::CameraRing& ring : pane.camera_rings) {
    const auto at = vp::project_to_screen(pane.viewport.camera,
                                          vp::rotate_to_world(pane.viewport, camera_ring_label_anchor(ring)), image);
    if (!at || !image.contains(*at)) continue;
    const std::string& text = ring.label;
    // Places the text 4 pixels to the right of the anchor and one font size above it, clear of the
    // line.
    painter.AddText(font, kSize, {at->x + 4, at->y - kSize}, IM_COL32(220, 230, 240, 200), text.data(),
                    text.data() + text.size());
  }
}

// Stands in the lower left corner, measured up from the bottom edge: an image ending at 600 and
// text 11 high give a top of 571.
void show_ballistic_disclaimer(ImDrawList& painter, const vp::ScreenRect& image) {
  const auto text = quillhaven_i18n::text("ui.armor.ballistic_disclaimer");
  ImFont* font = ImGui::GetFont();
  constexpr float kSize = 11.0F;
  const ImVec2 size = font->CalcTextSizeA(kSize, 1e30F, 0, text.data(), text.data() + text.size());
  painter.AddText(font, kSize, {image.min.x + 6, image.max.y - 18 - size.y}, IM_COL32(180, 180, 180, 120), text.data(),
                  text.data() + text.size());
}

// ImGui hides the part of a title after two hashes and restarts the identity at three, so a space
// is put between neighbouring hashes. "A##B" becomes "A# #B", and "###" becomes "# # #".
std::string title_safe(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    out.push_back(name[i]);
    if (name[i] == '#' && i + 1 < name.size() && name[i + 1] == '#') out.push_back(' ');
  }
  return out;
}

// Overlays are rebuilt at up to two points: before the render for changes from keys and controls,
// and at the end for changes from input on the image.
void show_armor_pane(ArmorPane& pane, tab::ArmorPaneViewer& viewer, const PaneViewPorts& ports) {
  const ImGuiIO& io = ImGui::GetIO();
  armor_common::ship_loading::PaneScene* scene = viewer.gpu;
  bool dirty = armor_common::armor_viewer_state::handle_visibility_undo_keys(tab::undo_keys_this_frame(), pane);
  if (command_pressed('T')) pane.trajectory_mode = !pane.trajectory_mode;
  const bool toggle_display_popup = command_pressed('S');
  // Taken before the controls can move the slider, so the comparison step near the end can see a
  // change made in this frame.
  const float marker_opacity_before = pane.marker_opacity;

  std::optional<state::armor_viewer::HighlightTarget> highlight;
  if (pane.loaded) {
    if (!pane.loaded->zone_materials.empty()) {
      control_strip::ControlStripOutput strip;
      with_ship_taken_out(pane, [&](LoadedArmorShip& ship) {
        const control_strip::ControlStripInputs inputs{pane, ship, viewer, toggle_display_popup};
        strip = ports.controls ? ports.controls(inputs)
                               : control_strip::show_controls(inputs, {ports.hull_rows, ports.display_controls});
        // The hull is rebuilt inside the callback, where the ship is at hand; the pane is empty
        // until it returns.
        if (strip.hull_changed && scene != nullptr) scene->rebuild_hull_meshes(pane, ship);
      });
      highlight = strip.highlight;
      dirty = dirty || strip.overlays_changed;
      // The shots are fired again with the ship back in the pane, which they measure.
      if (strip.arcs == control_strip::ArcRefresh::Refire)
        control_strip::refresh_arcs_after_option_change(pane, viewer.compare_ships, ports.shots);
      if (strip.arcs == control_strip::ArcRefresh::Reaim)
        control_strip::reaim_arcs_after_roll_change(pane, viewer.compare_ships, ports.shots);
      ImGui::Separator();
    }
    if (pane.display_window_open) display_window(pane, *pane.loaded, viewer, ports, dirty);
  }
  // Done before the render so that the texture shows the new lines; the flag is then cleared to
  // collect only what the viewport input changes.
  if (dirty && scene != nullptr) scene->draw_overlays(pane);
  dirty = false;
  // Runs without a highlighted target too, passing the empty one on, so the pane follows when the
  // pointer leaves a control.
  if (pane.loaded) sync_pane_highlight(pane, *pane.loaded, highlight);

  // Each way out below goes through this, so a change noted after the render is not lost; it shows
  // once the pane is rendered again.
  const auto finish = [&] {
    if (dirty && scene != nullptr) scene->draw_overlays(pane);
  };
  if (!pane.loaded) {
    if (pane.loading) {
      tab::pane_loading_screen();
      repaint(ports);
    } else {
      tab::pane_select_ship_screen();
    }
    return finish();
  }
  // A pane loading a new ship while it still holds the old one keeps its controls but shows no
  // view.
  if (pane.loading) return finish();

  const ImVec2 size = ImGui::GetContentRegionAvail();
  const std::uint32_t largest = viewer.renderer != nullptr ? viewer.renderer->largest_target_size : kLargestTargetSize;
  const std::uint32_t width = vp::render_size_pixels(size.x, io.DisplayFramebufferScale.x, largest);
  const std::uint32_t height = vp::render_size_pixels(size.y, io.DisplayFramebufferScale.y, largest);

  if (pane.viewport.camera.snap.active) {
    const bool running = advance_camera_animation(pane.viewport.camera, io.DeltaTime);
    // Set for the final step as well, which moves the camera although the animation reports that
    // it has stopped.
    pane.viewport.needs_redraw = true;
    if (running) {
      viewer.camera_moved = pane.id;
      viewer.clicked_pane = pane.id;
      repaint(ports);
    }
  }
  update_light_indicator(pane, ports);

  // Compared first, since setting the flag regardless would render the scene again in each frame.
  if (!(pane.viewport.lighting == pane.lighting)) {
    pane.viewport.lighting = pane.lighting;
    pane.viewport.needs_redraw = true;
  }
  std::optional<std::uint32_t> texture;
  if (ports.render) {
    // A render port takes precedence over the window's renderer; with neither there is no texture
    // and the pane ends here.
    texture = ports.render(pane.viewport, width, height);
  } else if (viewer.renderer != nullptr) {
    texture = vp::render_viewport_3d(pane.viewport, *viewer.renderer, width, height);
  }
  if (!texture) return finish();

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The target's rows come bottom first.
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*texture)), size, {0, 1}, {1, 0});
  // Moving the cursor back lays the button exactly over the image. An image takes no input of its
  // own, and without the button a drag on it would move the window.
  ImGui::SetCursorScreenPos(origin);
  ImGui::InvisibleButton(
      "armor_viewport", size,
      ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
  // These queries refer to the last item submitted, so they must be read before any other widget
  // is added.
  const bool hovered = ImGui::IsItemHovered();
  const bool item_active = ImGui::IsItemActive();
  const bool deactivated = ImGui::IsItemDeactivated();
  const ImGuiID id = ImGui::GetItemID();
  const vp::ScreenRect rect{{origin.x, origin.y}, {origin.x + size.x, origin.y + size.y}};
  const vp::ScreenRect gizmo = gizmo_square(visible_part(rect));
  const vp::ScreenPoint mouse{io.MousePos.x, io.MousePos.y};

  bool camera_changed = false;
  bool gizmo_used = false;
  // The perspective view takes only drags and the wheel; the gizmo and the orbit controls are left
  // out, as its camera is computed from the pose.
  if (pane.camera_perspective) {
    const bool dragged = item_active && (ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0F) ||
                                         ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0F));
    camera_changed =
        perspective_step(pane, dragged, hovered, io.MouseDelta, io.MouseWheel * kScrollPointsPerNotch, ports);
  } else {
    // A click is a release without a drag; a drag starts once the pointer moved past the threshold, and
    // belongs to the gizmo when the button went down in its square.
    const bool dragging = item_active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    const ImVec2 pressed_at = io.MouseClickedPos[ImGuiMouseButton_Left];
    vp::GizmoInput gizmo_input;
    gizmo_input.hovered = hovered;
    gizmo_input.clicked = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && still(ImGuiMouseButton_Left);
    // True in just the first frame of a drag, and tested at the point of the press, because the
    // pointer may have left the square by the time the threshold is passed.
    gizmo_input.drag_started =
        dragging && !pane.viewport.gizmo.dragging && gizmo.contains({pressed_at.x, pressed_at.y});
    gizmo_input.dragged = dragging;
    gizmo_input.drag_stopped = deactivated;
    gizmo_input.primary_pointer_event =
        ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    gizmo_input.latest_pointer = mouse;
    gizmo_input.interact_pointer = mouse;
    gizmo_input.pointer_delta = {io.MouseDelta.x, io.MouseDelta.y};
    gizmo_input.widget_rect = rect;
    // Copied before either handler runs, to tell whether the orbit input really moved the camera.
    const vp::OrbitCamera before = pane.viewport.camera;
    // The gizmo has first claim on the pointer; the orbit camera gets the input only when the
    // gizmo did not use it, so one drag never turns the view twice.
    gizmo_used = vp::view_gizmo_input(gizmo_input, gizmo, pane.viewport.camera, pane.viewport.gizmo);
    if (gizmo_used) {
      pane.viewport.needs_redraw = true;
      camera_changed = true;
    } else {
      const LoadedArmorShip& ship = *pane.loaded;
      vp::orbit_camera_input(pane.viewport.camera, camera_input_from_gui(item_active, hovered, size),
                             vp::CameraBounds{ship.bounds_min, ship.bounds_max});
      if (vp::camera_moved(before, pane.viewport.camera)) {
        pane.viewport.needs_redraw = true;
        camera_changed = true;
      }
    }
  }
  // The texture was rendered before this input, so the new camera appears in the next frame, which
  // the repaint asks for.
  if (camera_changed) {
    repaint(ports);
    viewer.camera_moved = pane.id;
    viewer.clicked_pane = pane.id;
    analysis::keep_shot_meshes_readable(pane, ports.shots);
  }
  const bool pressed =
      hovered && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right) ||
                  ImGui::IsMouseClicked(ImGuiMouseButton_Middle));
  if (pressed || item_active || deactivated) viewer.clicked_pane = pane.id;

  ViewportResponse response;
  response.rect = rect;
  response.id = id;
  // The gizmo's square does not count as the ship's surface, so plates behind it are not hovered.
  response.hovered = hovered && !gizmo.contains(mouse);
  // A click that the gizmo consumed must not also select or fire at what lies behind it.
  response.clicked_primary =
      hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && still(ImGuiMouseButton_Left) && !gizmo_used;
  response.clicked_secondary =
      hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right) && still(ImGuiMouseButton_Right);
  // Without a valid mouse position the pointer stays unset instead of carrying a meaningless
  // coordinate.
  if (ImGui::IsMousePosValid()) response.pointer = mouse;
  analysis::run_click_tools(pane, response, io.KeyShift, viewer.compare_ships, viewer.ifhe, ports.shots);
  if (!pane.camera_perspective) {
    // In the trajectory and splash modes a click belongs to those tools, so it must not change
    // plates as well.
    const bool allow_edit = !pane.trajectory_mode && !pane.splash_mode;
    const PlateTooltipFn tooltip = analysis::pen_check_tooltip(viewer.compare_ships, viewer.ifhe, viewer.material_name);
    if (handle_viewport_input(response, pane, viewer.material_name, allow_edit, tooltip)) dirty = true;
  }
  analysis::follow_comparison(pane, viewer.compare_ships, viewer.compare_version, marker_opacity_before, ports.shots);

  // The window's draw list paints in order, so labels added after the image lie on top of it.
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  draw_splash_box_labels(pane, painter, rect);
  draw_camera_ring_labels(pane, painter, rect);
  show_ballistic_disclaimer(painter, rect);
  if (!pane.camera_perspective)
    vp::draw_view_gizmo(painter, gizmo, pane.viewport.camera, pane.viewport.gizmo.hovered);
  finish();
}

// The stored callbacks hold the app and the tab by reference, so both must outlive them.
void install_armor_pane_views(tab::ArmorViewerTab& tab, app::shell::App& app) {
  // Gives null as long as the app has no state, which the scene takes as nothing to draw with.
  const auto renderer = [&app]() -> std::shared_ptr<const vp::Viewport3dRenderer> {
    return app.state ? app.state->viewport_3d_renderer : nullptr;
  };
  auto scene = std::make_shared<GpuPaneScene>(renderer);
  scene->redraw_shots = [&app, &tab](ArmorPane& pane) {
    if (!app.state) return;
    const auto& viewer = armor_common::armor_viewer_state::armor_viewer_of(*app.state);
    analysis::redraw_shot_overlays(pane, viewer.compare_ships, viewer.ifhe, tab.ports.shots);
  };
  tab.ports.scene = scene;
  tab.ports.analysis_panel = analysis_window::show_analysis_window;
  tab.ports.pane_view = [&app, &tab](ArmorPane& pane, tab::ArmorPaneViewer& viewer) {
    // The ports are filled anew for each pane and frame, so a later change to the tab's shot ports
    // takes effect. The clock, render and controls ports stay empty, which selects the defaults in
    // show_armor_pane.
    PaneViewPorts ports;
    ports.shots = tab.ports.shots;
    ports.hull_rows = display_controls::hull_menu_rows();
    ports.display_controls.display_toggles = display_controls::display_toggles_port();
    ports.perspective_pose = perspective_camera_pose;
    tab::add_armor_list_controls(ports.display_controls);
    ports.request_repaint = [&app] {
      // Either the state or its GUI context may be absent, and the request is then dropped.
      if (app.state && app.state->gui_context) app.state->gui_context->request_repaint(std::source_location::current());
    };
    show_armor_pane(pane, viewer, ports);
  };
  tab.ports.export_window.body = [](armor_common::armor_viewer_state::ExportDialog& dialog) {
    return export_dialog::export_dialog_body(dialog);
  };
}

}  // namespace quillhaven::armor_viewer
