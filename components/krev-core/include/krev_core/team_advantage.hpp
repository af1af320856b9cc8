#pragma once
// Which team is ahead, and how clearly, from a snapshot of both teams: the projected score race, the
// surviving fleets and their composition. A pure function; the caller fills the snapshot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krev_core {

// The ship classes the estimate weighs, in the order of TeamStats::classes.
enum class AdvantageShipClass : std::uint8_t { Destroyer, Cruiser, Battleship, Submarine, AirCarrier };
inline constexpr std::size_t kAdvantageShipClassCount = 5;

struct ShipClassStats {
  std::uint64_t alive = 0;
  std::uint64_t total = 0;
  float health = 0;      // current health of the alive ships
  float max_health = 0;  // maximum health of the alive ships
};

struct TeamStats {
  std::int64_t score = 0;
  std::uint64_t capture_points_held = 0;  // owned, enabled and without invaders
  std::uint64_t alive_ships = 0;
  std::uint64_t players = 0;
  std::uint64_t players_known = 0;  // players whose vehicle state is known
  std::array<ShipClassStats, kAdvantageShipClassCount> classes{};
  float health = 0;      // current health of the alive ships
  float max_health = 0;  // maximum health of all known ships

  const ShipClassStats& of(AdvantageShipClass ship_class) const {
    return classes[static_cast<std::size_t>(ship_class)];
  }
  ShipClassStats& of(AdvantageShipClass ship_class) { return classes[static_cast<std::size_t>(ship_class)]; }
};

// The defaults are what a caller uses when the world knows no rules.
struct ScoringRules {
  std::int64_t win_score = 1000;
  std::int64_t points_per_tick = 3;  // per held capture point
  float tick_interval = 5.0f;        // seconds
};

enum class AdvantageGrade : std::uint8_t { Absolute, Strong, Moderate, Weak };
// "Absolute", "Strong", "Moderate", "Weak".
std::string_view to_string(AdvantageGrade grade);

enum class AdvantageSide : std::uint8_t { First, Second, Even };  // team id 0, team id 1, neither

// Per-team values are indexed 0 for the first team, 1 for the second.
struct TeamAdvantage {
  std::array<float, 2> score_projection{};
  std::array<float, 2> fleet_power{};
  std::array<float, 2> strategic_threat{};
  std::array<float, 2> total{};
  std::array<double, 2> capture_rate{};  // points per second
  bool all_known = false;
  bool hidden = false;  // decided by elimination: no breakdown is shown
  AdvantageSide side = AdvantageSide::Even;
  AdvantageGrade grade = AdvantageGrade::Weak;  // meaningful only when side is not Even
  friend bool operator==(const TeamAdvantage&, const TeamAdvantage&) = default;
};

// Time left in whole seconds; absent, zero or negative counts as none left.
TeamAdvantage estimate_team_advantage(const TeamStats& first, const TeamStats& second, const ScoringRules& rules,
                                      std::optional<std::int64_t> time_left);

// Sum over the classes with a positive maximum health of alive count x class weight x health share.
float fleet_strength(const TeamStats& stats);

struct AdvantageBreakdownRow {
  std::string text;      // first minus second: "+1.5", "-0.3" or "0"
  std::string_view key;  // translation key of the row's label
};

// Nothing for a hidden result; otherwise the components whose two values are not both zero, then the total.
std::vector<AdvantageBreakdownRow> advantage_breakdown_rows(const TeamAdvantage& advantage);

}  // namespace krev_core
