/*
 * Builds the report's own copies of the players, each with a PlayerBattleSummary attached where
 * the world still knows the vehicle. summary_of joins the vehicle's components with the damage,
 * kill and death tables by entity id, and with the post-battle results by account id. The summary
 * travels inside the player as a std::any, and battle_summary gets it back out.
 */
#include "krev_battle_world/report/players.hpp"

#include <any>
#include <string>

#include <nlohmann/json.hpp>

namespace krev_battle_world::report {

namespace {

// The player's member of "playersPublicInfo", looked up by the decimal account id.
std::shared_ptr<const JsonValue> public_results_of(const JsonValue* results, std::int64_t account_id) {
  // A missing document, a wrong JSON type or an absent account all end in null, so malformed
  // results cost only this part of the summary.
  if (results == nullptr || !results->is_object()) return nullptr;
  const auto info = results->find("playersPublicInfo");
  if (info == results->end() || !info->is_object()) return nullptr;
  const auto entry = info->find(std::to_string(account_id));
  if (entry == info->end()) return nullptr;
  // Copied out of the document, so the summary stays valid after the parsed results are destroyed.
  return std::make_shared<const JsonValue>(*entry);
}

// Gives nothing when the vehicle has no live entity or no VehicleState; a missing captain, death,
// kill list or result merely leaves that field at its default.
std::optional<PlayerBattleSummary> summary_of(const krev_replays::analyzer::ReplayPlayer& player,
                                              const ComponentWorld& world, const ObservedDamage& observed_damage,
                                              std::optional<double> damage_total, const KillLists& kill_lists,
                                              const FirstDeaths& deaths, const JsonValue* results) {
  const EntityId vehicle = player.initial_state().entity_id;
  const auto& index = world.res<GameEntityIndex>();
  const auto found = index.find(vehicle);
  if (found == index.end() || !world.is_alive(found->second)) return std::nullopt;
  const VehicleState* state = world.get<VehicleState>(found->second);
  if (state == nullptr) return std::nullopt;

  PlayerBattleSummary summary;
  summary.vehicle_state = *state;
  if (const Captain* captain = world.get<Captain>(found->second)) summary.captain = *captain;

  // If the statistics total 52000 and the entries sum to 48000, the recording player gets 52000;
  // for another player, or without statistics, the sum of the entries counts.
  const auto observed = observed_damage.find(vehicle);
  const double own_observed = observed == observed_damage.end() ? 0.0 : observed->second;
  // The statistics count only what the recording player dealt, which the damage entries may miss.
  summary.damage = player.relation() == 0 && damage_total ? *damage_total : own_observed;

  if (const auto death = deaths.find(vehicle); death != deaths.end()) summary.death = death->second;
  summary.public_results = public_results_of(results, player.initial_state().db_id);
  if (const auto kills = kill_lists.find(vehicle); kills != kill_lists.end()) summary.kills = kills->second;
  summary.entity_id = vehicle;
  return summary;
}

}  // namespace

// The pointer form of any_cast gives null for a player without a summary instead of throwing. The
// result points into the player, so it must not outlive it.
const PlayerBattleSummary* battle_summary(const krev_replays::analyzer::ReplayPlayer& player) {
  return std::any_cast<PlayerBattleSummary>(&player.summary());
}

// Returns one player per input in the same order; the input pointers must not be null.
std::vector<SharedPlayer> build_report_players(const std::vector<SharedPlayer>& sorted_players,
                                               const ComponentWorld& world, const ObservedDamage& observed_damage,
                                               std::optional<double> damage_total, const KillLists& kill_lists,
                                               const FirstDeaths& deaths, const JsonValue* results) {
  std::vector<SharedPlayer> out;
  out.reserve(sorted_players.size());
  for (const SharedPlayer& player : sorted_players) {
    auto summary = summary_of(*player, world, observed_damage, damage_total, kill_lists, deaths, results);
    SharedPlayer copy = player->snapshot();
    // The summary is set even when there is none, so one that came along with the snapshot cannot
    // remain.
    copy->set_summary(summary ? std::any(std::move(*summary)) : std::any());
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace krev_battle_world::report
