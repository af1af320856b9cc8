#include "quillhaven/armor_viewer/tab/gpu_pane.hpp"

#include "quillhaven/armor_common/ship_loading/hull_parts.hpp"
#include "quillhaven/armor_viewer/pane_scene.hpp"
#include "quillhaven/armor_viewer/viewport_input.hpp"
#include "quillhaven/viewport_3d/camera.hpp"
#include "quillhaven/viewport_3d/viewport.hpp"

#include <imgui.h>

#include <map>

namespace quillhaven::armor_viewer {

namespace av = armor_viewer_state;
namespace v3 = viewport_3d;

namespace {

constexpr std::array<std::uint8_t, 4> kWhite = {255, 255, 255, 255};

v3::RgbaImageView view_of(const av::HullTexture& image) { return {image.width, image.height, image.rgba}; }

class GpuPaneScene final : public av::PaneScene {
 public:
  explicit GpuPaneScene(std::shared_ptr<const v3::Viewport3dRenderer> renderer) : renderer_(std::move(renderer)) {}
  void build_overlay_lines(av::ArmorPane& pane, const av::LoadedArmorShip& ship) override {
    armor_viewer::build_overlay_lines(
        pane, ship, [&](av::ArmorPane& p) { armor_viewer::rebuild_hull_meshes(p, ship, *renderer_); });
  }
  void rebuild_hull_meshes(av::ArmorPane& pane, const av::LoadedArmorShip& ship) override {
    armor_viewer::rebuild_hull_meshes(pane, ship, *renderer_);
  }
  void draw_overlays(av::ArmorPane& pane) override {
    if (!pane.loaded) return;
    // The ship is taken out for the call and put back, as every pane-and-ship call does.
    av::LoadedArmorShip ship = std::move(*pane.loaded);
    pane.loaded.reset();
    build_overlay_lines(pane, ship);
    pane.loaded = std::move(ship);
  }

 private:
  std::shared_ptr<const v3::Viewport3dRenderer> renderer_;
};

}  // namespace

void rebuild_hull_meshes(av::ArmorPane& pane, const av::LoadedArmorShip& ship, const v3::Viewport3dRenderer& renderer) {
  for (const v3::MeshId id : pane.hull_mesh_ids) v3::remove_viewport_mesh(pane.viewport, id);
  pane.hull_mesh_ids.clear();
  std::map<std::string, std::shared_ptr<const v3::TextureBindGroup>> groups;
  for (const av::HullPart& part : av::build_hull_parts(ship, pane.hull_part_visibility, pane.hull_opaque)) {
    const v3::RenderLayer layer = part.opaque ? v3::RenderLayer::Normal : v3::RenderLayer::NoDepthWrite;
    v3::MeshId id = 0;
    if (part.textured) {
      auto& group = groups[part.texture_path];
      if (!group) {
        const v3::RgbaImageView hull = part.diffuse ? view_of(*part.diffuse) : v3::RgbaImageView{1, 1, kWhite};
        std::optional<v3::CamoImage> camo;
        if (part.camo) {
          const auto& t = part.camo->uv_transform;
          camo = v3::CamoImage{view_of(part.camo->image), {t.scale_u, t.scale_v, t.offset_u, t.offset_v}};
        }
        group = v3::upload_viewport_textures(renderer, hull, camo);
      }
      id = v3::add_textured_mesh(pane.viewport, part.vertices, part.indices, layer, group);
    } else {
      id = v3::add_unpickable_mesh(pane.viewport, part.vertices, part.indices, layer);
    }
    if (auto mesh = pane.viewport.meshes.find(id); mesh != pane.viewport.meshes.end()) mesh->second.lit = true;
    pane.hull_mesh_ids.push_back(id);
  }
  pane.viewport.needs_redraw = true;
}

std::shared_ptr<av::PaneScene> gpu_pane_scene(std::shared_ptr<const v3::Viewport3dRenderer> renderer) {
  return std::make_shared<GpuPaneScene>(std::move(renderer));
}

void draw_pane_view(const PaneViewInputs& inputs, const v3::Viewport3dRenderer& renderer) {
  av::ArmorPane& pane = inputs.pane;
  if (!pane.loaded) {
    const std::string text = pane_status_text(pane);
    const ImVec2 region = ImGui::GetContentRegionAvail();
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 at = ImGui::GetCursorPos();
    ImGui::SetCursorPos(
        {at.x + std::max(0.0F, (region.x - size.x) / 2), at.y + std::max(0.0F, (region.y - size.y) / 2)});
    ImGui::TextUnformatted(text.c_str());
    return;
  }
  const ImVec2 region = ImGui::GetContentRegionAvail();
  const ImGuiIO& io = ImGui::GetIO();
  const float scale = io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1.0F;
  const std::uint32_t width = v3::render_size_pixels(region.x, scale, 8192);
  const std::uint32_t height = v3::render_size_pixels(region.y, scale, 8192);
  pane.viewport.lighting = pane.lighting;
  const auto texture = v3::render_viewport_3d(pane.viewport, renderer, width, height);
  if (!texture) return;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The resolved target holds its bottom row first.
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*texture)), region, {0, 1}, {1, 0});
  ImGui::SetCursorScreenPos(origin);
  ImGui::InvisibleButton(
      "armor_viewport", {std::max(region.x, 1.0F), std::max(region.y, 1.0F)},
      ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();

  v3::CameraInput camera_input;
  camera_input.hovered = hovered;
  camera_input.primary_dragged = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  camera_input.middle_dragged = active && ImGui::IsMouseDragging(ImGuiMouseButton_Middle);
  camera_input.primary_double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  camera_input.pointer_delta = {io.MouseDelta.x, io.MouseDelta.y};
  camera_input.image_size = {region.x, region.y};
  camera_input.scroll_y = hovered ? io.MouseWheel * 50.0F : 0.0F;
  const v3::OrbitCamera before = pane.viewport.camera;
  v3::orbit_camera_input(pane.viewport.camera, camera_input,
                         v3::CameraBounds{pane.loaded->bounds_min, pane.loaded->bounds_max});
  if (v3::camera_moved(before, pane.viewport.camera)) pane.viewport.needs_redraw = true;

  ViewportResponse response;
  response.rect = {{origin.x, origin.y}, {origin.x + region.x, origin.y + region.y}};
  response.id = ImGui::GetID("armor_viewport");
  response.hovered = hovered;
  // A click, not the end of a drag that orbited the camera.
  const ImVec2 drag = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0F);
  response.clicked_primary = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
                             drag.x * drag.x + drag.y * drag.y <= io.MouseDragThreshold * io.MouseDragThreshold;
  response.clicked_secondary = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  if (hovered) response.pointer = v3::ScreenPoint{io.MousePos.x, io.MousePos.y};
  const MaterialNameFn material_name = [](std::string_view material) { return std::string(material); };
  if (handle_viewport_input(response, pane, material_name, true, [&](const dovuzeruro::model_export::PlateInfo& plate) {
        plate_summary_tooltip(plate, material_name);
      })) {
    av::LoadedArmorShip ship = std::move(*pane.loaded);
    pane.loaded.reset();
    armor_viewer::build_overlay_lines(pane, ship, [&](av::ArmorPane& p) { rebuild_hull_meshes(p, ship, renderer); });
    pane.loaded = std::move(ship);
  }
}

}  // namespace quillhaven::armor_viewer
