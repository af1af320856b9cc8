// Skeleton extenders and the misc parts hung on their "MP_" nodes.

#include "dovuzeruro/export/ship.hpp"

#include "dovuzeruro/mesh_export/mesh_export.hpp"
#include "dovuzeruro/models/geometry.hpp"
#include "export/ship_rules.hpp"
#include "export/ship_steps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace dovuzeruro::model_export {

// Turns the mount nodes found in skeleton extenders into placed misc parts. place_misc_parts loads
// the extenders of the hull and of the turret models, derives a model name from each node it uses,
// loads that model through a shared cache and works out a transform. Parts refer to models by
// index, so the model list and the part list belong together. A file or model that fails to load
// costs a warning and is left out; the rest goes on.
std::string misc_model_name(std::string_view node_name) {
  const auto first = node_name.find('_');
  // A name without an underscore leaves nothing, so the result is an empty string.
  const std::string_view rest = first == std::string_view::npos ? std::string_view() : node_name.substr(first + 1);
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };

  // A dot with three digits after it marks a numbered copy: "MP_AB1_Box.001" gives "AB1_Box". The
  // cut is made at the last dot, which need not be the one that matched: "MP_A.001.002" gives
  // "A.001". This test comes before the INDEX_ one, so "MP_A_INDEX_3.001" keeps its "A_INDEX_3".
  for (std::size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.', dot + 1)) {
    if (dot + 3 < rest.size() && is_digit(rest[dot + 1]) && is_digit(rest[dot + 2]) && is_digit(rest[dot + 3])) {
      return std::string(rest.substr(0, rest.rfind('.')));
    }
  }
  if (const auto index = rest.rfind("INDEX_"); index != std::string_view::npos) {
    const std::string_view tail = rest.substr(index + 6);
    // Without digits alone behind it, INDEX_ counts as part of the name and nothing is cut.
    if (tail.empty() || !std::ranges::all_of(tail, is_digit)) return std::string(rest);
    // Drop the last two "_" pieces: "INDEX" and the digits.
    const auto last = rest.rfind('_');
    // For "AB1_INDEX_12" the last underscore is at 9 and the one before it at 3, which leaves
    // "AB1". A bare "INDEX_12" has no earlier underscore and gives an empty string.
    const auto second = last == 0 ? std::string_view::npos : rest.rfind('_', last - 1);
    return second == std::string_view::npos ? std::string() : std::string(rest.substr(0, second));
  }
  return std::string(rest);
}

std::vector<SkelExtFile> find_skel_ext_files(const data::AssetsBin& assets, const data::PathIdIndex& path_index,
                                             std::string_view dir) {
  return detail::find_files_in_dir(assets, path_index, dir, ".skel_ext");
}

// The result keeps the order of the files but skips failed ones, so its positions need not match
// those in `files`.
std::vector<models::SkeletonExtender> load_skeleton_extenders(const data::AssetsBin& assets,
                                                              const data::PathIdIndex& path_index,
                                                              std::span<const SkelExtFile> files) {
  std::vector<models::SkeletonExtender> extenders;
  for (const auto& pair : files) {
    const std::string file = pair.name + ".skel_ext";
    const auto ref = assets.find_prototype(file, path_index);
    if (!ref) {
      detail::warn(fmt::format("Warning: could not resolve skel_ext '{}': {}", file, ref.error().to_string()));
      continue;
    }
    const auto record = assets.record_at(ref->database, ref->record, models::SkeletonExtender::kRecordSize);
    if (!record) {
      detail::warn(fmt::format("Warning: could not read skel_ext '{}': {}", file, record.error().to_string()));
      continue;
    }
    auto extender = models::SkeletonExtender::parse(*record);
    if (!extender) {
      detail::warn(fmt::format("Warning: could not parse skel_ext '{}': {}", file, extender.error().to_string()));
      continue;
    }
    extenders.push_back(std::move(*extender));
  }
  return extenders;
}

std::optional<std::size_t> load_misc_model(const GamePath& vfs_root, const data::AssetsBin& assets,
                                           const data::PathIdIndex& path_index, std::string_view misc_name,
                                           std::string_view node_name, MiscModelCache& cache) {
  if (const auto known = cache.index.find(misc_name); known != cache.index.end()) return known->second;
  // Failed names are remembered too, so a bad model used by many nodes is tried and warned about
  // once, with the first node that asked for it.
  if (cache.failed.contains(misc_name)) return std::nullopt;
  auto model = load_turret_model(vfs_root, assets, path_index, fmt::format("{}.model", misc_name));
  if (!model) {
    detail::warn(fmt::format("Warning: could not load misc '{}' (node {}): {}", misc_name, node_name,
                             model.error().to_string()));
    cache.failed.emplace(misc_name);
    return std::nullopt;
  }
  // Only a check: the consumers parse the geometry again.
  if (!models::Geometry::parse(model->geometry)) {
    detail::warn(fmt::format("Warning: misc '{}' (node {}) has unparseable geometry; skipping", misc_name, node_name));
    cache.failed.emplace(misc_name);
    return std::nullopt;
  }
  // Taken before the push, this is the new model's position. An index stays valid as the vector
  // grows, where a pointer or reference might not.
  const std::size_t index = cache.models.size();
  cache.models.push_back(std::move(*model));
  cache.index.emplace(std::string(misc_name), index);
  return index;
}

namespace detail {

MiscPlacement place_misc_parts(const GamePath& vfs_root, const data::AssetsBin& assets,
                               const data::PathIdIndex& path_index, std::string_view ship_dir,
                               std::span<const ModelPart> hull_parts, std::span<const ModelPart> turret_models,
                               std::span<const TurretInstance> turrets) {
  // Shared by hull and turrets, so a misc used on both is loaded once.
  MiscModelCache cache;
  std::vector<MiscPart> parts;

  const auto hull_extenders =
      load_skeleton_extenders(assets, path_index, find_skel_ext_files(assets, path_index, ship_dir));
  for (const auto& node : mesh_export::collect_mount_points(assets, std::span(hull_extenders))) {
    const auto index = load_misc_model(vfs_root, assets, path_index, misc_model_name(node.name), node.name, cache);
    if (!index) continue;
    // The node's own matrix stands when the parent's name is unknown or no hull part has that
    // node; otherwise the first part that has it decides.
    Mat4 transform = node.matrix;
    if (const auto parent = assets.lookup_id(node.parent_name_id)) {
      for (const auto& part : hull_parts) {
        if (const auto world = part.visual.node_world_matrix(*parent, assets)) {
          transform = models::mat4_mul(*world, node.matrix);
          break;
        }
      }
    }
    parts.push_back({node.name, *index, transform});
  }

  // A turret model's extenders are read once per build, however many turrets use it.
  std::map<std::string, std::vector<mesh_export::MountPointNode>, std::less<>> turret_nodes;
  for (const auto& turret : turrets) {
    const auto battle = turret.custom_miscs.find("battle");
    // With neither a "battle" list nor a filter no node could be wanted, so the extenders are not
    // even read.
    if (battle == turret.custom_miscs.end() && turret.misc_filter.empty()) continue;
    // model_index must be a valid position in `turret_models`.
    const ModelPart& model = turret_models[turret.model_index];
    auto nodes = turret_nodes.find(model.name);
    if (nodes == turret_nodes.end()) {
      const auto extenders =
          load_skeleton_extenders(assets, path_index, find_skel_ext_files(assets, path_index, model.name));
      nodes = turret_nodes.emplace(model.name, mesh_export::collect_mount_points(assets, std::span(extenders))).first;
    }
    for (const auto& node : nodes->second) {
      const std::string misc_name = misc_model_name(node.name);
      // The two lists hold different names: the filter is compared with the full node name, the
      // "battle" list with the derived model name. Either match is enough.
      const bool wanted =
          std::ranges::find(turret.misc_filter, node.name) != turret.misc_filter.end() ||
          (battle != turret.custom_miscs.end() && std::ranges::find(battle->second, misc_name) != battle->second.end());
      if (!wanted) continue;
      // Loaded only after the check, so unwanted miscs cost no reading and give no warnings.
      const auto index = load_misc_model(vfs_root, assets, path_index, misc_name, node.name, cache);
      if (!index) continue;
      Mat4 local = node.matrix;
      if (const auto parent = assets.lookup_id(node.parent_name_id)) {
        if (const auto world = model.visual.node_world_matrix(*parent, assets)) local = models::mat4_mul(*world, local);
      }
      // The full chain is armor transform, then parent node, then the node's own matrix,
      // multiplied in that order.
      const Mat4 transform = turret.armor_transform ? models::mat4_mul(*turret.armor_transform, local) : local;
      // The turret's name in brackets tells apart the same node on several turrets that share a
      // model.
      parts.push_back({fmt::format("{} [{}]", node.name, turret.name), *index, transform});
    }
  }
  // The models move out in cache order, which keeps the indices stored in the parts correct.
  return {std::move(cache.models), std::move(parts)};
}

}  // namespace detail
}  // namespace dovuzeruro::model_export
