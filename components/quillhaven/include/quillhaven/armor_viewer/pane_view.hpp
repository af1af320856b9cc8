#pragma once
// The GPU side of the armor panes and one frame of one pane: its control strip and display window, the
// camera animation and light indicator, the rendered image of its viewport, and the pointer and keys on
// it routed to the camera, the gizmo, the perspective view and the plate interaction.

#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_common/shots/shots.hpp"
#include "quillhaven/armor_viewer/control_strip/control_strip.hpp"
#include "quillhaven/armor_viewer/hull_menu.hpp"
#include "quillhaven/armor_viewer/tab/pane_actions.hpp"
#include "quillhaven/armor_viewer/tab/pane_viewer.hpp"
#include "quillhaven/armor_viewer/viewport_input.hpp"
#include "quillhaven/viewport_3d/camera.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"
#include "quillhaven/viewport_3d/viewport.hpp"

#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::armor_viewer::tab {

struct ArmorViewerTab;
}  // namespace quillhaven::armor_viewer::tab

namespace quillhaven::armor_viewer {

using RendererSource = std::function<std::shared_ptr<const viewport_3d::Viewport3dRenderer>()>;

// Uploads the panes' scenes and hulls with the run's one renderer (none: the hull goes untextured).
class GpuPaneScene final : public armor_common::ship_loading::PaneScene {
 public:
  explicit GpuPaneScene(RendererSource renderer) : renderer_(std::move(renderer)) {}
  void build_overlay_lines(armor_common::armor_viewer_state::ArmorPane& pane,
                           const armor_common::armor_viewer_state::LoadedArmorShip& ship) override;
  void rebuild_hull_meshes(armor_common::armor_viewer_state::ArmorPane& pane,
                           const armor_common::armor_viewer_state::LoadedArmorShip& ship) override;
  void draw_overlays(armor_common::armor_viewer_state::ArmorPane& pane) override;

  // Draws the pane's shots and splash test again after the scene was rebuilt under new ids.
  std::function<void(armor_common::armor_viewer_state::ArmorPane&)> redraw_shots;

 private:
  RendererSource renderer_;
};

// The game camera's eye and view direction in model space for the perspective view (its pitch limited
// first); none when the ship has no camera for the pane's weapon group.
struct PerspectivePose {
  viewport_3d::Vec3 eye{};
  viewport_3d::Vec3 direction{};
};

// What one pane frame draws and asks through others; an empty port draws its stand-in.
struct PaneViewPorts {
  // Renders the viewport at a size in pixels and returns the texture to show; none: the viewer's renderer.
  std::function<std::optional<std::uint32_t>(viewport_3d::Viewport3d&, std::uint32_t, std::uint32_t)> render;
  // The control strip; none: `show_controls` with the pop-up bodies below.
  std::function<control_strip::ControlStripOutput(control_strip::ControlStripInputs)> controls;
  // The rows of the Hull pop-up that the display controls draw.
  HullMenuRows hull_rows;
  // The display window's body comes from its display toggles; without them it says "not available".
  tab::DisplayControlPorts display_controls;
  std::function<std::optional<PerspectivePose>(armor_common::armor_viewer_state::ArmorPane&,
                                               const armor_common::armor_viewer_state::LoadedArmorShip&)>
      perspective_pose;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void()> request_repaint;
  // The shots' arcs, meshes and results and the splash volumes of the armor analysis.
  armor_common::shots::ShotPorts shots;
};

// Mouse wheel notches as the smooth scroll distance in points the cameras read.
inline constexpr float kScrollPointsPerNotch = 40.0F;
inline constexpr float kGizmoSize = 64.0F;
// The render size limit without a renderer to ask.
inline constexpr std::uint32_t kLargestTargetSize = 16384;
inline constexpr float kLightIndicatorSeconds = 5.0F;

// One frame's camera input from the GUI: drags and the wheel over the viewport image just drawn as
// `item`, keys held while it is hovered.
[[nodiscard]] viewport_3d::CameraInput camera_input_from_gui(bool item_active, bool item_hovered, ImVec2 size);

// Advances a running camera animation by `seconds` with a cubic ease in and out; true while it runs.
bool advance_camera_animation(viewport_3d::OrbitCamera& camera, float seconds);

// The light direction indicator `seconds` after the lighting last changed: a line from the origin to
// the light and a small cross there, fading out; empty once it faded or while lighting is off.
[[nodiscard]] viewport_3d::LineMesh light_indicator_mesh(const state::armor_viewer::LightingSettings& lighting,
                                                         const viewport_3d::Vec3& bounds_min,
                                                         const viewport_3d::Vec3& bounds_max, float seconds);

// The gizmo's square: 8 points in from the top right corner of the image's visible part.
[[nodiscard]] viewport_3d::ScreenRect gizmo_square(const viewport_3d::ScreenRect& visible_image);

// The perspective view's drag and wheel on the user's game camera; true when it moved.
bool perspective_camera_input(armor_common::armor_viewer_state::PerspectiveCamera& camera, bool dragged,
                              ImVec2 pointer_delta, bool hovered, float scroll);

// The game camera of the pane's weapon group for its perspective view: the pitch first limited to
// [0.03, the angle down to the camera centre at the water] (1.4 right over it), then the eye on the
// camera ellipse and the view direction, in model space. None when the ship has no such camera.
[[nodiscard]] std::optional<PerspectivePose> perspective_camera_pose(
    armor_common::armor_viewer_state::ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship);

// The orbit camera put at the game camera's eye looking at where its line of sight meets the water.
struct PerspectiveView {
  viewport_3d::Vec3 aim{};
  bool changed = false;
};
PerspectiveView apply_perspective_view(viewport_3d::OrbitCamera& camera, const PerspectivePose& world_pose,
                                       float fov_deg, float scene_diagonal);

// A circle and a cross on the water round the aim point, sized to the scene.
[[nodiscard]] viewport_3d::LineMesh aim_marker_mesh(const viewport_3d::Vec3& aim, float scene_diagonal);

// The names of the splash boxes whose anchors project inside the image.
void draw_splash_box_labels(const armor_common::armor_viewer_state::ArmorPane& pane, ImDrawList& painter,
                            const viewport_3d::ScreenRect& image);

// Each camera ring's caption beside the ring's point on +X, while the rings are shown.
[[nodiscard]] viewport_3d::Vec3 camera_ring_label_anchor(const state::armor_viewer::CameraRing& ring);
void draw_camera_ring_labels(const armor_common::armor_viewer_state::ArmorPane& pane, ImDrawList& painter,
                             const viewport_3d::ScreenRect& image);

// The note under every ballistic result, in the image's bottom left corner.
void show_ballistic_disclaimer(ImDrawList& painter, const viewport_3d::ScreenRect& image);

// The window title's ship name with every "##" broken up, so the name never changes the window's id.
[[nodiscard]] std::string title_safe(std::string_view name);

// One frame of the pane in the current region.
void show_armor_pane(armor_common::armor_viewer_state::ArmorPane& pane, tab::ArmorPaneViewer& viewer,
                     const PaneViewPorts& ports);

// Fills the tab's scene and pane view ports with these.
void install_armor_pane_views(tab::ArmorViewerTab& tab, app::shell::App& app);

}  // namespace quillhaven::armor_viewer
