// Turret models and their placement on the hull's hardpoints.

#include "dovuzeruro/export/ship.hpp"

#include "export/ship_rules.hpp"
#include "export/ship_steps.hpp"

#include <fmt/format.h>

#include <map>
#include <string>
#include <unordered_map>

namespace dovuzeruro::model_export {

using krev_core::ErrorReport;

// Goes from the model's path to its visual record, and from the visual to the geometry file,
// returning the first error met. Nothing is cached here; place_turrets keeps a path from loading
// twice once it has succeeded.
std::expected<ModelPart, ErrorReport> load_turret_model(const GamePath& vfs_root, const data::AssetsBin& assets,
                                                        const data::PathIdIndex& path_index,
                                                        std::string_view model_path) {
  constexpr std::string_view kModel = ".model";
  std::string visual_name;
  // Replaces each ".model" in the path, not only a trailing one: "a/gun.model" becomes
  // "a/gun.visual". The search resumes after the match, so replaced text is not scanned again.
  for (std::size_t at = 0;;) {
    const auto found = model_path.find(kModel, at);
    visual_name += model_path.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at);
    if (found == std::string_view::npos) break;
    visual_name += ".visual";
    at = found + kModel.size();
  }
  // The visual is looked up by its bare file name, so "a/gun.visual" is cut to "gun.visual".
  if (const auto slash = visual_name.rfind('/'); slash != std::string::npos) visual_name.erase(0, slash + 1);

  const auto record = models::resolve_model_visual(assets, visual_name, path_index);
  if (!record) return std::unexpected(record.error());
  auto visual = models::VisualPrototype::parse(*record);
  if (!visual) {
    return std::unexpected(
        ErrorReport::from(visual.error(), visual.error().to_string()).context("Failed to parse turret visual"));
  }
  // The visual holds only an id for its geometry; the index turns that into an entry, and the
  // entry into a path that can be opened.
  const auto geometry_entry = path_index.find(visual->merged_geometry_path_id);
  if (geometry_entry == path_index.end()) {
    return std::unexpected(ErrorReport(fmt::format("Could not resolve geometry for turret '{}'", visual_name)));
  }
  const std::string geometry_path = assets.full_path(geometry_entry->second, path_index);
  auto geometry =
      detail::read_game_file(vfs_root, geometry_path, fmt::format("Could not open turret geometry: {}", geometry_path));
  if (!geometry) return std::unexpected(std::move(geometry.error()));

  const auto slash = model_path.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? model_path : model_path.substr(slash + 1);
  // "a/gun.model" is named "gun"; a path without that ending keeps its folders in the name.
  std::string name(file.ends_with(kModel) ? file.substr(0, file.size() - kModel.size()) : model_path);
  return ModelPart{std::move(name), std::move(*visual), std::move(*geometry), std::nullopt};
}

namespace detail {
namespace {

using Hardpoints = std::map<std::string, Mat4, std::less<>>;

// Maps the "HP_" nodes of the hull parts to their world matrices. When two parts share a node
// name, the later part wins.
Hardpoints collect_hardpoints(const data::AssetsBin& assets, std::span<const ModelPart> hull_parts) {
  Hardpoints hardpoints;
  for (const auto& part : hull_parts) {
    for (const std::uint32_t id : part.visual.nodes.name_map_name_ids) {
      const auto name = assets.lookup_id(id);
      if (!name || name->size() <= 2 || !name->starts_with("HP_")) continue;
      if (const auto world = part.visual.node_world_matrix(*name, assets))
        hardpoints.insert_or_assign(std::string(*name), *world);
    }
  }
  return hardpoints;
}

// Gives no pitch when the dead zones yield no angle, or when the model lacks a Rotate_X node, a
// render set or bones below that node. Only the first render set's bones are considered.
std::optional<PitchTransform> turret_pitch(const data::AssetsBin& assets, const models::VisualPrototype& visual,
                                           std::span<const std::array<float, 4>> dead_zones) {
  const auto angle = pitch_angle(dead_zones);
  if (!angle) return std::nullopt;
  const auto pivot = visual.find_node("Rotate_X", assets);
  const auto world = visual.node_world_matrix("Rotate_X", assets);
  if (!pivot || !world || visual.render_sets.empty()) return std::nullopt;
  const auto& nodes = visual.nodes;
  auto bones = bones_below(
      {visual.render_sets.front().node_name_ids, nodes.name_map_name_ids, nodes.name_map_node_ids, nodes.parent_ids},
      *pivot);
  if (bones.empty()) return std::nullopt;
  // The pivot is taken in the turret model's own space, so the result does not depend on the
  // hardpoint the turret stands on.
  return PitchTransform{std::move(bones), pitch_matrix(*angle, (*world)[13], (*world)[14])};
}

}  // namespace

// Works in three passes over the mounts: load the models, note which model stands on which
// hardpoint, then place. The last pass needs both maps complete, because a mount may be listed
// before the one that carries it.
TurretPlacement place_turrets(const GamePath& vfs_root, const data::AssetsBin& assets,
                              const data::PathIdIndex& path_index, std::span<const ModelPart> hull_parts,
                              std::span<const game_params::Mount> mounts) {
  const Hardpoints hardpoints = collect_hardpoints(assets, hull_parts);
  TurretPlacement out;

  // Maps a model path to its index in out.models. An index stays valid while that vector grows; a
  // pointer would not.
  std::unordered_map<std::string, std::size_t> loaded;
  for (const auto& mount : mounts) {
    if (mount.model_path.empty() || loaded.contains(mount.model_path)) continue;
    auto model = load_turret_model(vfs_root, assets, path_index, mount.model_path);
    if (!model) {
      // Not remembered: a later mount with this path tries, and warns, again.
      warn(fmt::format("Warning: could not load turret '{}': {}", mount.model_path, model.error().to_string()));
      continue;
    }
    // The size before the push is the index the model is about to get.
    loaded.emplace(mount.model_path, out.models.size());
    out.models.push_back(std::move(*model));
  }

  std::unordered_map<std::string, std::string> model_on_hardpoint;
  for (const auto& mount : mounts) {
    // Only a mount directly on a hull hardpoint can carry others, and the last one listed for a
    // hardpoint counts. Its model may have failed to load, which the carrier lookup below allows
    // for.
    if (!mount.model_path.empty() && hardpoints.contains(mount.hp_name)) {
      model_on_hardpoint.insert_or_assign(mount.hp_name, mount.model_path);
    }
  }

  for (const auto& mount : mounts) {
    const auto model = loaded.find(mount.model_path);
    // Mounts with an empty path or a failed model are dropped here; the failure was already
    // reported while loading.
    if (model == loaded.end()) continue;
    // This reference stays valid because out.models no longer grows in this pass.
    const models::VisualPrototype& visual = out.models[model->second].visual;

    std::optional<Mat4> placement;
    if (const auto hardpoint = hardpoints.find(mount.hp_name); hardpoint != hardpoints.end()) {
      placement = hardpoint->second;
    } else if (const auto prefix = prefix_hardpoint(mount.hp_name, hardpoints)) {
      // A mount on a node of the turret model that sits on hardpoint K.
      const auto& [k, rest] = *prefix;
      const auto carrier_path = model_on_hardpoint.find(k);
      const auto carrier = carrier_path == model_on_hardpoint.end() ? loaded.end() : loaded.find(carrier_path->second);
      if (carrier != loaded.end()) {
        // The node's matrix is relative to the carrier model, so the hardpoint's matrix goes on
        // the left to bring it into the hull's space.
        if (const auto node = out.models[carrier->second].visual.node_world_matrix(rest, assets)) {
          placement = models::mat4_mul(hardpoints.find(k)->second, *node);
        }
      }
    }
    if (!placement) {
      warn(fmt::format("Warning: could not resolve hardpoint '{}'", mount.hp_name));
      continue;
    }

    // The model's transform also gets the yaw node's correction, while armor_transform below keeps
    // the bare placement. Without that node the two are equal.
    Mat4 transform = *placement;
    if (const auto yaw = visual.node_local_matrix("Rotate_Y_BlendBone", assets)) {
      transform = models::mat4_mul(*placement, yaw_removal(*yaw));
    }
    // Mounts with the same path share one model through model_index, but pitch is worked out for
    // each mount because the dead zones belong to the mount.
    out.turrets.push_back({
        .name = mount.hp_name,
        .misc_filter = mount.misc_filter,
        .pitch = turret_pitch(assets, visual, mount.pitch_dead_zones),
        .custom_miscs = mount.custom_miscs,
        .model_index = model->second,
        .armor = mount.mount_armor,
        .transform = transform,
        .armor_transform = placement,
        .species = mount.species,
    });
  }
  return out;
}

}  // namespace detail
}  // namespace dovuzeruro::model_export
