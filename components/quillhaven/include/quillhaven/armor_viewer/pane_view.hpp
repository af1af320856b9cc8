#pragma once
// The GPU side of the armor panes and the 3D view of one pane: its scene and hull uploaded into its
// viewport, the rendered image, and the pointer and keys on it turned into camera moves, plate picks,
// clicks and the orientation gizmo.

#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_viewer/viewport_input.hpp"
#include "quillhaven/viewport_3d/camera.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"

#include <imgui.h>

#include <functional>
#include <memory>

namespace quillhaven::shell {
class App;
}

namespace quillhaven::armor_viewer {

struct ArmorViewerTab;

using RendererSource = std::function<std::shared_ptr<const viewport_3d::Viewport3dRenderer>()>;

// Uploads the panes' scenes and hulls with the run's one renderer (none: the hull goes untextured).
class GpuPaneScene final : public armor_viewer_state::PaneScene {
 public:
  explicit GpuPaneScene(RendererSource renderer) : renderer_(std::move(renderer)) {}
  void build_overlay_lines(armor_viewer_state::ArmorPane& pane,
                           const armor_viewer_state::LoadedArmorShip& ship) override;
  void rebuild_hull_meshes(armor_viewer_state::ArmorPane& pane,
                           const armor_viewer_state::LoadedArmorShip& ship) override;
  void draw_overlays(armor_viewer_state::ArmorPane& pane) override;

 private:
  RendererSource renderer_;
};

// Mouse wheel notches as the smooth scroll distance in points the camera's zoom reads.
inline constexpr float kScrollPointsPerNotch = 40.0F;

// One frame's camera input from the GUI: drags and the wheel over the viewport image just drawn as
// `item`, keys held while it is hovered.
[[nodiscard]] viewport_3d::CameraInput camera_input_from_gui(bool item_active, bool item_hovered, ImVec2 size);

// Advances a running camera animation by `seconds` with a cubic ease in and out; true while it runs.
bool advance_camera_animation(viewport_3d::OrbitCamera& camera, float seconds);

// The pane's 3D view filling the current region: rendered when needed, shown, and its input applied.
// Without a loaded ship it shows the pane's status text.
void draw_pane_view(armor_viewer_state::ArmorPane& pane, bool active, const viewport_3d::Viewport3dRenderer* renderer,
                    armor_viewer_state::PaneScene& scene, const MaterialNameFn& material_name = nullptr);

// Fills the tab's scene and pane view ports with these.
void install_armor_pane_views(ArmorViewerTab& tab, shell::App& app);

}  // namespace quillhaven::armor_viewer
