#pragma once
// The report's own copies of the battle's players, each carrying what the battle did to and through it.

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "dovuzeruro/rpc/enums.hpp"
#include "krev_battle_world/components.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world::report {

using JsonValue = nlohmann::ordered_json;
using krev_replays::analyzer::GameDuration;

// One recorded death as the report keeps it.
struct DeathRecord {
  dovuzeruro::rpc::DeathReason cause = dovuzeruro::rpc::DeathReason::NONE;
  GameDuration time{};  // the death clock less 30 s; zero for a clock of 30 s or less
  EntityId killer{};    // the killer's vehicle entity id
  friend bool operator==(const DeathRecord&, const DeathRecord&) = default;
};

// What the battle world knows about one player's ship at the end of the battle.
struct PlayerBattleSummary {
  VehicleState vehicle_state{};
  std::vector<DeathRecord> kills{};    // in recording order
  std::optional<DeathRecord> death{};  // the first one recorded
  // The player's entry of the post-battle results, unnamed and unchanged; null when there is none.
  std::shared_ptr<const JsonValue> public_results{};
  std::optional<Captain> captain{};  // shares the crew parameter with the world
  double damage = 0;
  EntityId entity_id{};  // the player's vehicle
};

// The summary the report wrote into a roster player, or null (no summary, or a player of the world).
const PlayerBattleSummary* battle_summary(const krev_replays::analyzer::ReplayPlayer& player);

// Vehicle entity id to the sum of the damage entries that name it.
using ObservedDamage = std::unordered_map<EntityId, double>;
// Killer's vehicle entity id to its kills in recording order.
using KillLists = std::map<EntityId, std::vector<DeathRecord>>;
// Victim's vehicle entity id to its first recorded death.
using FirstDeaths = std::unordered_map<EntityId, DeathRecord>;

// One copy per player, in the given order, each with its summary, or with none when its vehicle has no
// entity with a VehicleState. `damage_total` is the recording player's statistics total, when it has any;
// `results` the parsed post-battle results (null when absent or unreadable).
std::vector<SharedPlayer> build_report_players(const std::vector<SharedPlayer>& sorted_players,
                                               const ComponentWorld& world, const ObservedDamage& observed_damage,
                                               std::optional<double> damage_total, const KillLists& kill_lists,
                                               const FirstDeaths& deaths, const JsonValue* results);

}  // namespace krev_battle_world::report
