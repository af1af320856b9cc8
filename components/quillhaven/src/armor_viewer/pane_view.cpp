#include "quillhaven/armor_viewer/pane_view.hpp"

#include "krev_core/saturating_cast.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/armor_viewer/pane_scene.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/armor_viewer/tab/gpu_pane.hpp"
#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillhaven::armor_viewer {

namespace {

using armor_viewer_state::ArmorPane;
using armor_viewer_state::LoadedArmorShip;
namespace vp = viewport_3d;

constexpr float kGizmoSize = 64.0F;

bool key_down(ImGuiKey key) { return ImGui::IsKeyDown(ImGui::GetKeyIndex(key)); }

// Letter keys by their code: the GLFW backend puts its key codes, equal to ASCII for letters, in KeysDown.
bool letter_down(char letter) { return ImGui::IsKeyDown(static_cast<int>(letter)); }

void centred_status(const std::string& text) {
  const ImVec2 size = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size());
  const ImVec2 region = ImGui::GetContentRegionAvail();
  const ImVec2 at = ImGui::GetCursorPos();
  ImGui::SetCursorPos({at.x + std::max(0.0F, (region.x - size.x) / 2), at.y + std::max(0.0F, (region.y - size.y) / 2)});
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
}

}  // namespace

void GpuPaneScene::build_overlay_lines(ArmorPane& pane, const LoadedArmorShip& ship) {
  armor_viewer::build_overlay_lines(pane, ship, [&](ArmorPane& p) { rebuild_hull_meshes(p, ship); });
}

void GpuPaneScene::rebuild_hull_meshes(ArmorPane& pane, const LoadedArmorShip& ship) {
  // Without the window's renderer nothing is drawn, and the tab says so.
  if (const auto renderer = renderer_ ? renderer_() : nullptr) armor_viewer::rebuild_hull_meshes(pane, ship, *renderer);
}

void GpuPaneScene::draw_overlays(ArmorPane& pane) {
  // Shots and splash meshes come with the analysis; the scene is the pane's whole picture for now. The ship is
  // taken out for the call and put back, so the scene never reads a ship its pane is changing.
  if (!pane.loaded) return;
  LoadedArmorShip ship = std::move(*pane.loaded);
  pane.loaded.reset();
  build_overlay_lines(pane, ship);
  pane.loaded = std::move(ship);
}

bool advance_camera_animation(vp::OrbitCamera& camera, float seconds) {
  vp::SnapAnimation& snap = camera.snap;
  if (!snap.active) return false;
  snap.elapsed += std::isfinite(seconds) && seconds > 0 ? seconds : 0.0F;
  const float t = snap.duration > 0 ? std::clamp(snap.elapsed / snap.duration, 0.0F, 1.0F) : 1.0F;
  const float e = t < 0.5F ? 4 * t * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) * (2 - 2 * t) / 2;
  camera.yaw = snap.from_yaw + (snap.to_yaw - snap.from_yaw) * e;
  camera.pitch = std::clamp(snap.from_pitch + (snap.to_pitch - snap.from_pitch) * e, -vp::kMaxPitch, vp::kMaxPitch);
  if (t >= 1) snap.active = false;
  return snap.active;
}

vp::CameraInput camera_input_from_gui(bool item_active, bool item_hovered, ImVec2 size) {
  const ImGuiIO& io = ImGui::GetIO();
  vp::CameraInput input;
  input.primary_dragged = item_active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0F);
  input.middle_dragged = item_active && ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0F);
  input.hovered = item_hovered;
  input.primary_double_clicked = item_hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  input.pointer_delta = {io.MouseDelta.x, io.MouseDelta.y};
  input.image_size = {size.x, size.y};
  input.scroll_y = io.MouseWheel * kScrollPointsPerNotch;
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

void draw_pane_view(ArmorPane& pane, bool active, const vp::Viewport3dRenderer* renderer,
                    armor_viewer_state::PaneScene& scene, const MaterialNameFn& material_name) {
  (void)active;
  if (!pane.loaded) {
    centred_status(pane_status_text(pane));
    return;
  }
  if (renderer == nullptr) {
    centred_status(pane.loaded->name);
    return;
  }
  const ImVec2 size{std::max(ImGui::GetContentRegionAvail().x, 1.0F), std::max(ImGui::GetContentRegionAvail().y, 1.0F)};
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImGuiIO& io = ImGui::GetIO();

  if (pane.viewport.camera.snap.active) {
    advance_camera_animation(pane.viewport.camera, io.DeltaTime);
    pane.viewport.needs_redraw = true;
  }
  if (!(pane.viewport.lighting == pane.lighting)) {
    pane.viewport.lighting = pane.lighting;
    pane.viewport.needs_redraw = true;
  }
  const auto width = vp::render_size_pixels(size.x, io.DisplayFramebufferScale.x, renderer->largest_target_size);
  const auto height = vp::render_size_pixels(size.y, io.DisplayFramebufferScale.y, renderer->largest_target_size);
  if (const auto texture = vp::render_viewport_3d(pane.viewport, *renderer, width, height)) {
    // The target's rows come bottom first.
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*texture)), size, {0, 1}, {1, 0});
  } else {
    ImGui::Dummy(size);
  }

  ImGui::SetCursorScreenPos(origin);
  ImGui::InvisibleButton(
      "armor_viewport", size,
      ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
  const bool hovered = ImGui::IsItemHovered();
  const bool item_active = ImGui::IsItemActive();
  const ImGuiID id = ImGui::GetItemID();
  const vp::ScreenRect rect{{origin.x, origin.y}, {origin.x + size.x, origin.y + size.y}};

  // The gizmo in the top right corner takes the pointer first.
  const vp::ScreenRect gizmo{{rect.max.x - kGizmoSize, rect.min.y}, {rect.max.x, rect.min.y + kGizmoSize}};
  vp::GizmoInput gizmo_input;
  gizmo_input.hovered = hovered;
  gizmo_input.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  gizmo_input.drag_started = item_active && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  gizmo_input.dragged = item_active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0F);
  gizmo_input.drag_stopped = ImGui::IsItemDeactivated();
  gizmo_input.primary_pointer_event =
      ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  gizmo_input.latest_pointer = vp::ScreenPoint{io.MousePos.x, io.MousePos.y};
  gizmo_input.interact_pointer = gizmo_input.latest_pointer;
  gizmo_input.pointer_delta = {io.MouseDelta.x, io.MouseDelta.y};
  gizmo_input.widget_rect = rect;
  const vp::OrbitCamera before = pane.viewport.camera;
  const bool gizmo_used = vp::orientation_gizmo_input(gizmo_input, gizmo, pane.viewport.camera, pane.viewport.gizmo);
  if (!gizmo_used) {
    const LoadedArmorShip& ship = *pane.loaded;
    vp::orbit_camera_input(pane.viewport.camera, camera_input_from_gui(item_active, hovered, size),
                           vp::CameraBounds{ship.bounds_min, ship.bounds_max});
  }
  if (vp::camera_moved(before, pane.viewport.camera)) pane.viewport.needs_redraw = true;

  // A click is a press and release without a drag.
  const bool still = io.MouseDragMaxDistanceSqr[0] < io.MouseDragThreshold * io.MouseDragThreshold;
  ViewportResponse response;
  response.rect = rect;
  response.id = id;
  response.hovered = hovered && !gizmo.contains({io.MousePos.x, io.MousePos.y});
  response.clicked_primary = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && still && !gizmo_used;
  response.clicked_secondary = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
                               io.MouseDragMaxDistanceSqr[1] < io.MouseDragThreshold * io.MouseDragThreshold;
  if (ImGui::IsMousePosValid()) response.pointer = vp::ScreenPoint{io.MousePos.x, io.MousePos.y};
  const bool allow_edit = !pane.trajectory_mode && !pane.splash_mode;
  if (handle_viewport_input(response, pane, material_name, allow_edit, nullptr)) scene.draw_overlays(pane);
  sync_pane_highlight(pane, *pane.loaded, std::nullopt);

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  vp::draw_orientation_gizmo(painter, gizmo, pane.viewport.camera, pane.viewport.gizmo.hovered);
  // The pane names its ship in its top left corner, as plain text on a dark backing.
  const std::string& name = pane.loaded->name;
  const ImVec2 text = ImGui::CalcTextSize(name.c_str(), name.c_str() + name.size());
  const ImVec2 at{origin.x + 8, origin.y + 6};
  painter.AddRectFilled({at.x - 4, at.y - 2}, {at.x + text.x + 4, at.y + text.y + 2}, IM_COL32(0, 0, 0, 140), 3.0F);
  painter.AddText(at, IM_COL32(255, 255, 255, 255), name.c_str(), name.c_str() + name.size());
}

void install_armor_pane_views(ArmorViewerTab& tab, shell::App& app) {
  const auto renderer = [&app]() -> std::shared_ptr<const vp::Viewport3dRenderer> {
    return app.state ? app.state->viewport_3d_renderer : nullptr;
  };
  auto scene = std::make_shared<GpuPaneScene>(renderer);
  // Material keys shown as the game's own texts of the loaded build.
  const MaterialNameFn material_name = [&app](std::string_view material) {
    if (!app.state) return std::string(material);
    const auto& assets = armor_viewer_state::armor_viewer_of(*app.state).assets;
    const auto* loaded = std::get_if<armor_viewer_state::AssetsLoaded>(&assets);
    if (loaded == nullptr || !loaded->assets) return std::string(material);
    return report_texts::translate_ids_key(loaded->assets->provider.get(), material);
  };
  tab.ports.scene = scene;
  tab.ports.pane_view = [renderer, scene, material_name](ArmorPane& pane, ArmorPaneViewer& viewer) {
    const auto shared = renderer();
    const vp::OrbitCamera before = pane.viewport.camera;
    draw_pane_view(pane, false, shared.get(), *scene, viewer.material_name ? viewer.material_name : material_name);
    // The tab mirrors a moved camera into the other panes and makes a touched pane the active one.
    if (vp::camera_moved(before, pane.viewport.camera)) viewer.camera_moved = viewer.clicked_pane = pane.id;
  };
}

}  // namespace quillhaven::armor_viewer
