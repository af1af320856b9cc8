#pragma once
// The sort of a replay's results table. Not the player tracker's sort direction, which has no column.

#include <cstdint>

namespace quillhaven::ui::inspector {

enum class SortColumn : std::uint8_t {
  Name, BaseXp, RawXp, ShipName, ShipClass, Kills, ObservedDamage, ActualDamage, SpottingDamage, PotentialDamage,
  Hits, Heals, TimeLived, Fires, Floods, Citadels, Crits, ReceivedDamage, DistanceTraveled, PersonalRating,
};

struct SortOrder {
  enum class Direction : std::uint8_t { Asc, Desc };
  Direction direction = Direction::Asc;
  SortColumn column = SortColumn::ShipClass;

  bool operator==(const SortOrder&) const = default;
};

}  // namespace quillhaven::ui::inspector
