#pragma once
// The consumable type ids of each game version. Replays name a ship's consumables by a small number whose
// meaning moved between versions (types were added, inserted, removed and renamed), so a build's battle
// constants need the table of its own version.

#include "dovuzeruro/rpc/constants.hpp"
#include "krev_core/game_version.hpp"

#include <compare>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dovuzeruro::rpc {

struct ConsumableRow {
  std::uint32_t id = 0;
  std::string_view name;
  friend bool operator==(const ConsumableRow&, const ConsumableRow&) = default;
};

// The version from which a table applies; the build number plays no part.
struct ConsumableVersionKey {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const ConsumableVersionKey&) const = default;
};

// The built-in table with the greatest key not above the version, in ascending id order; a version before
// the oldest table gets the oldest one. Never empty.
[[nodiscard]] const std::vector<ConsumableRow>& consumable_table_for_version(std::uint32_t major, std::uint32_t minor,
                                                                             std::uint32_t patch);

// Replaces the whole consumable id map of `constants` by the table of the version's major, minor and patch.
void apply_consumable_table(GameConstants& constants, const krev_core::GameVersion& version);

// The game-data loaders' name for apply_consumable_table.
inline void set_consumable_ids_for_version(GameConstants& constants, const krev_core::GameVersion& version) {
  apply_consumable_table(constants, version);
}

}  // namespace dovuzeruro::rpc
