#pragma once
// The rules of the ship model assembly that need no prototype database: which hull upgrade and which
// mounts a request picks, the pitch of a turret's barrels, the rest rotation of its yaw bone, and where
// a mount whose hardpoint is missing may sit instead.

#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/models/mat4.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovuzeruro::model_export::detail {

using ComponentChoices = std::map<game_params::ComponentType, std::string>;

// The text between the last two "/" of a model path: "a/b/SHIP/SHIP.model" gives "SHIP".
std::string ship_dir_of(std::string_view model_path);

// The upgrade a request names (see build_ship_model); null when none matches or there is none.
const std::pair<const std::string, game_params::HullUpgradeConfig>* choose_hull_upgrade(
    const std::unordered_map<std::string, game_params::HullUpgradeConfig>& upgrades,
    const std::optional<std::string>& request);

// Every mount of the upgrade, a component type's list taken from its alternative when the choices
// name another component that has one.
std::vector<game_params::Mount> collect_mounts(const game_params::HullUpgradeConfig& upgrade,
                                               const ComponentChoices& choices);

// The angle c in degrees of the first dead zone (a, b, c, d) whose range holds 0, when c is above 0.
std::optional<float> pitch_angle(std::span<const std::array<float, 4>> dead_zones);

// The rotation by -c degrees about the x axis through the point (y, z) of the y-z plane.
models::Mat4 pitch_matrix(float c_degrees, float y, float z);

// The transpose of the upper-left 3x3 of `local`, without translation: undoes its rotation.
models::Mat4 yaw_removal(const models::Mat4& local);

// The node lists of a turret visual that the pitch needs.
struct BoneTables {
  std::span<const std::uint32_t> bone_name_ids;  // node_name_ids of the first render set
  std::span<const std::uint32_t> name_map_name_ids;
  std::span<const std::uint16_t> name_map_node_ids;
  std::span<const std::uint16_t> parent_ids;
};

// Positions (modulo 256) of the bones whose node is `pivot` or lies below it. A parent chain is
// followed for at most as many steps as there are nodes, so a loop in the data ends.
std::vector<std::uint8_t> bones_below(const BoneTables& tables, std::uint16_t pivot);

// The longest hardpoint name K of which `hp_name` is K + "_" + more, with that rest.
std::optional<std::pair<std::string, std::string>> prefix_hardpoint(
    std::string_view hp_name, const std::map<std::string, models::Mat4, std::less<>>& hardpoints);

// Reads the whole of `reader` into a fresh list; a read that fails part-way gives nothing.
template <class Reader>
std::optional<std::vector<std::uint8_t>> read_all_or_nothing(Reader& reader) {
  std::vector<std::uint8_t> bytes;
  if (!reader.read_to_end(bytes)) return std::nullopt;
  return bytes;
}

// Writes one "Warning: ..." line to standard error in a single write, so parallel builds interleave
// by whole lines.
void warn(std::string_view line);

}  // namespace dovuzeruro::model_export::detail
