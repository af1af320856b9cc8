/*
 * Makes the choices of the ship assembly from its arguments alone: the hull upgrade, its mounts,
 * the pitch values and bones of a turret, and a substitute hardpoint. The upgrade from
 * choose_hull_upgrade is what build_ship_model passes to collect_mounts. A lookup that finds
 * nothing returns null, nullopt or an empty list, not an error, and leaves the caller to decide.
 * Hash maps are read in a fixed order wherever their order could show in the result.
 */
#include "export/ship_rules.hpp"

#include <krev_core/unicode.hpp>
#include "krev_core/stderr_line.hpp"

#include <algorithm>
#include <cmath>

namespace dovuzeruro::model_export::detail {

using game_params::ComponentType;
using game_params::HullUpgradeConfig;
using game_params::Mount;

// A missing slash leaves the text whole at either step: "SHIP/x.model" gives "SHIP" and "x" gives
// "x".
std::string ship_dir_of(std::string_view model_path) {
  const auto slash = model_path.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? model_path : model_path.substr(0, slash);
  const auto dir_slash = dir.rfind('/');
  return std::string(dir_slash == std::string_view::npos ? dir : dir.substr(dir_slash + 1));
}

// Without a request the first upgrade by name is taken. The returned pointer refers into
// `upgrades` and is valid only as long as that entry exists.
const std::pair<const std::string, HullUpgradeConfig>* choose_hull_upgrade(
    const std::unordered_map<std::string, HullUpgradeConfig>& upgrades, const std::optional<std::string>& request) {
  std::vector<const std::pair<const std::string, HullUpgradeConfig>*> sorted;
  sorted.reserve(upgrades.size());
  for (const auto& entry : upgrades) sorted.push_back(&entry);
  std::ranges::sort(sorted, [](const auto* a, const auto* b) { return a->first < b->first; });
  if (sorted.empty()) return nullptr;
  if (!request) return sorted.front();

  // First try: the upgrade's name contains the request, ignoring case. All names are tried before
  // any hull component is looked at.
  const std::string wanted = krev_core::to_lower_unicode(*request);
  for (const auto* entry : sorted) {
    if (entry->first == *request || krev_core::to_lower_unicode(entry->first).find(wanted) != std::string::npos) {
      return entry;
    }
  }
  // Second try: the request is the leading part of the hull component's name, with case respected.
  // The underscore ends the match, so "B" finds "B_Hull" but not "BX_Hull".
  const std::string hull_prefix = *request + "_";
  for (const auto* entry : sorted) {
    const auto hull = entry->second.component_names.find(ComponentType::Hull);
    if (hull != entry->second.component_names.end() && hull->second.starts_with(hull_prefix)) return entry;
  }
  return nullptr;
}

std::vector<Mount> collect_mounts(const HullUpgradeConfig& upgrade, const ComponentChoices& choices) {
  std::vector<Mount> mounts;
  // The parameters keep the component types in a hash map; walking the types in their code order
  // makes the turret order the same on every run.
  for (const ComponentType type : game_params::kComponentTypes) {
    const auto own = upgrade.mounts_by_type.find(type);
    if (own == upgrade.mounts_by_type.end()) continue;
    const std::vector<Mount>* list = &own->second.mounts;
    // A choice replaces the list only when it differs from the upgrade's own component and has
    // alternative mounts; otherwise the upgrade's own list stays. A choice for a type the upgrade
    // lacks has no effect.
    if (const auto chosen = choices.find(type);
        chosen != choices.end() && chosen->second != own->second.component_name) {
      if (const auto alt = upgrade.alternative_mounts.find(chosen->second); alt != upgrade.alternative_mounts.end()) {
        list = &alt->second.mounts;
      }
    }
    mounts.insert(mounts.end(), list->begin(), list->end());
  }
  return mounts;
}

std::optional<float> pitch_angle(std::span<const std::array<float, 4>> dead_zones) {
  for (const auto& zone : dead_zones) {
    // Both bounds are inclusive. The zone (-30, 30, 5, 90) gives 5, while (10, 50, 8, 90) is
    // passed over. The first zone that holds 0 settles the result, so later zones are not tried
    // even when its third value is 0 or less.
    if (zone[0] <= 0 && zone[1] >= 0) {
      if (zone[2] > 0) return zone[2];
      return std::nullopt;
    }
  }
  return std::nullopt;
}

models::Mat4 pitch_matrix(float c_degrees, float y, float z) {
  // The factor is pi / 180, so 90 degrees becomes about -1.5708 radians.
  const float theta = -c_degrees * 0.017453292F;
  const float s = std::sin(theta);
  const float k = std::cos(theta);
  models::Mat4 m{};
  m[0] = 1;
  m[2] = -0.0F;
  m[5] = k;
  m[6] = -s;
  m[8] = -0.0F;
  m[9] = s;
  m[10] = k;
  m[13] = y - k * y + s * z;
  m[14] = k * z - z - s * y;
  m[15] = 1;
  return m;
}

// A transpose equals the inverse only for a pure rotation; a scale in `l` would not be undone.
models::Mat4 yaw_removal(const models::Mat4& l) {
  return {l[0], l[4], l[8], 0, l[1], l[5], l[9], 0, l[2], l[6], l[10], 0, 0, 0, 0, 1};
}

// Follows each bone through the tables: its name id, the position of that id in the name map, the
// node id at that position, then the parents upwards. Bones whose name or node is missing are left
// out.
std::vector<std::uint8_t> bones_below(const BoneTables& tables, std::uint16_t pivot) {
  std::vector<std::uint8_t> bones;
  for (std::size_t i = 0; i < tables.bone_name_ids.size(); ++i) {
    const auto name = std::ranges::find(tables.name_map_name_ids, tables.bone_name_ids[i]);
    if (name == tables.name_map_name_ids.end()) continue;
    const auto j = static_cast<std::size_t>(name - tables.name_map_name_ids.begin());
    if (j >= tables.name_map_node_ids.size()) continue;
    std::size_t node = tables.name_map_node_ids[j];
    for (std::size_t steps = 0; steps <= tables.parent_ids.size(); ++steps) {
      if (node == pivot) {
        bones.push_back(static_cast<std::uint8_t>(i));
        break;
      }
      // 0xFFFF marks a node without a parent. The pivot test comes before this check, so a pivot
      // that is itself a root still counts.
      if (node >= tables.parent_ids.size() || tables.parent_ids[node] == 0xFFFF) break;
      node = tables.parent_ids[node];
    }
  }
  return bones;
}

std::optional<std::pair<std::string, std::string>> prefix_hardpoint(
    std::string_view hp_name, const std::map<std::string, models::Mat4, std::less<>>& hardpoints) {
  const std::string* best = nullptr;
  for (const auto& [name, matrix] : hardpoints) {
    // The length test comes first so that the character after the prefix exists. With "HP" and
    // "HP_A" in the map, "HP_A_B" matches both; the longer one wins and the result is "HP_A" and
    // "B".
    if (hp_name.size() > name.size() && hp_name.starts_with(name) && hp_name[name.size()] == '_' &&
        (!best || name.size() > best->size())) {
      best = &name;
    }
  }
  if (!best) return std::nullopt;
  return std::pair{*best, std::string(hp_name.substr(best->size() + 1))};
}

void warn(std::string_view line) { krev_core::write_stderr_line(line); }

}  // namespace dovuzeruro::model_export::detail
