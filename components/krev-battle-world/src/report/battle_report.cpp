/*
 * Turns a replayed world into a BattleReport, the result object for one battle. from_world first
 * condenses the damage, statistics and kill logs into per-vehicle tables, parses the post-battle
 * results text and sorts the players, then hands it all to build_report_players. The players must
 * be in the report before kills are assigned and the recording player is looked up, since both
 * steps search that list. Outcome, durations, names and zones follow. The largest logs are moved
 * out of the world at the very end, after the last early return, so a failed report leaves them in
 * place.
 */
#include "krev_battle_world/report/battle_report.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <variant>

#include <nlohmann/json.hpp>

#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/game_duration.hpp"
#include "krev_core/unicode.hpp"

namespace krev_battle_world::report {

namespace {

namespace rpc = dovuzeruro::rpc;

// Death times leave out the first 30 s of the recording.
constexpr float kPreBattleSeconds = 30.0F;
// Post-battle results nested deeper than this are hostile input, not results.
constexpr int kMaxResultsDepth = 64;

// A clock of 95.5 gives a time of 65.5 s into the battle; a clock of 30 or less also gives the
// default duration. Cause and killer are kept whatever the clock says.
DeathRecord death_record(const KillRecord& death) {
  // A negative, infinite or NaN clock gives zero.
  const bool in_battle = std::isfinite(death.clock) && death.clock > kPreBattleSeconds;
  return {death.cause, in_battle ? game_duration_of(death.clock - kPreBattleSeconds) : GameDuration{}, death.killer};
}

// The results document, or null when the text is not JSON or nests too deeply.
std::optional<JsonValue> parse_results(const std::string& text) {
  // The callback's return value only drops values from the tree, so this flag is what tells an
  // over-deep document from one that parsed with a part left out.
  bool too_deep = false;
  JsonValue::parser_callback_t limit = [&](int depth, JsonValue::parse_event_t event, JsonValue&) {
    // The root container starts at depth 0, so 64 nested containers (depths 0 to 63) pass and the
    // 65th sets the flag.
    if ((event == JsonValue::parse_event_t::object_start || event == JsonValue::parse_event_t::array_start) &&
        depth >= kMaxResultsDepth) {
      too_deep = true;
    }
    return !too_deep;
  };
  // With exceptions off, malformed text comes back as a discarded value, which the next line turns
  // into nullopt.
  JsonValue parsed = JsonValue::parse(text, limit, /*allow_exceptions=*/false);
  if (too_deep || parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// The game text of `prefix` + upper-cased `raw`, or `raw` itself when the game has none.
std::string translated_name(const dovuzeruro::game_params::GameMetadataProvider& provider, std::string_view prefix,
                            const std::string& raw) {
  // A raw scenario "Domination" with the prefix "IDS_SCENARIO_" is looked up as
  // "IDS_SCENARIO_DOMINATION"; the fallback keeps the raw spelling and carries no prefix.
  std::string key(prefix);
  key += krev_core::to_upper_unicode(raw);
  return provider.translate(key).value_or(raw);
}

// Gives no outcome, and leaves `winner` untouched, while the battle has not ended or its winner is
// unknown. Otherwise `winner` receives the low byte of the winning team id, or kAbsentOutcome when
// the match names no team.
std::optional<BattleOutcome> outcome_for(const MatchState& match, std::uint8_t self_team, std::uint8_t& winner) {
  if (!match.battle_ended || std::holds_alternative<WinnerUnknown>(match.winner.value)) return std::nullopt;
  const auto* team = std::get_if<WinnerTeam>(&match.winner.value);
  winner = team != nullptr ? static_cast<std::uint8_t>(team->team_id & 0xFF) : kAbsentOutcome;
  // The own team is compared first, so the draw range is reached only by other values. With own
  // team 1, a winner of 1 is a victory, 0 is a defeat, and an id of -1 becomes 255 and counts as a
  // draw.
  if (winner == self_team) return BattleOutcome::Victory;
  return winner >= 128 ? BattleOutcome::Draw : BattleOutcome::Defeat;
}

void fill_durations(BattleReport& report, const MatchState& match) {
  report.battle_start_clock = match.waiting_stage_clock;
  const std::optional<float> result = match.winner_known_clock;
  const std::optional<float> end = match.battle_end_clock;
  if (match.waiting_stage_clock && (result || end)) {
    report.played_duration = result.value_or(*end) - *match.waiting_stage_clock;
  }
  // Set only when the end lies after the result: a result at 900 s and an end at 960 s give 60 s,
  // while equal clocks leave the field empty.
  if (end && result && std::strong_order(*end, *result) > 0) report.extra_duration = *end - *result;
}

// Leaves a default-constructed list behind, so the resource still exists in the world, but a
// second report from the same world finds it empty.
template <class List>
List take(ComponentWorld& world) {
  return std::exchange(world.res_mut<List>(), List{});
}

}  // namespace

// An id that is not in the table is kept inside the unknown mode, so the number is not lost.
rpc::GameMode game_mode_from_metadata(std::uint32_t id) {
  const auto* found = std::ranges::find(kMetadataGameModes, id, &MetadataGameMode::id);
  if (found == kMetadataGameModes.end()) return rpc::GameMode::unknown(id);
  return found->kind;
}

std::string ReportError::to_string() const {
  switch (kind) {
    case Kind::NoRecordingPlayer:
      return "could not resolve the recording (self) player: replay carries no roster RPC (pre-0.9 format, e.g. "
             "build 8.5.1 / 0.8.5)";
  }
  return {};
}

// Searches linearly by the entity id of the initial state and gives null when no player has that
// vehicle. It sees only what `players` holds at the time of the call.
SharedPlayer BattleReport::player_for_vehicle(EntityId vehicle) const {
  const auto found = std::ranges::find_if(
      players, [&](const SharedPlayer& player) { return player->initial_state().entity_id == vehicle; });
  return found == players.end() ? nullptr : *found;
}

std::expected<BattleReport, ReportError> BattleReport::from_world(BattleWorld& battle) {
  ComponentWorld& world = battle.world();
  const auto& meta = battle.meta();

  // Sums in double, so that adding many float entries loses little precision.
  ObservedDamage observed_damage;
  for (const auto& [victim, entries] : world.res<DamageOnShipLog>()) {
    double sum = 0;
    for (const DamageOnShip& entry : entries) sum += static_cast<double>(entry.damage);
    observed_damage[victim] = sum;
  }

  // No value means there were no statistics at all, and summary_of then falls back to the observed
  // damage. Statistics without an ENEMY entry give 0.0, which does replace it.
  std::optional<double> damage_total;
  if (const auto& stats = world.res<SelfPlayerStats>().damage_stats; !stats.empty()) {
    damage_total = 0.0;
    for (const auto& [key, entry] : stats) {
      if (entry.category == rpc::DamageStatCategory::ENEMY) *damage_total += entry.amount;
    }
  }

  KillLists kill_lists;
  FirstDeaths deaths;
  std::map<EntityId, float> death_clocks;
  // Every record goes into its killer's list, but try_emplace keeps the first death per victim. If
  // a victim is logged at 100 s and again at 200 s, its death record and death clock stay those of
  // 100 s.
  for (const KillRecord& death : world.res<KillLog>()) {
    const DeathRecord record = death_record(death);
    kill_lists[death.killer].push_back(record);
    deaths.try_emplace(death.victim, record);
    death_clocks.try_emplace(death.victim, death.clock);
  }

  const MatchState& match = world.res<MatchState>();
  std::optional<JsonValue> results;
  if (match.battle_results) results = parse_results(*match.battle_results);

  std::vector<SharedPlayer> sorted;
  // Null players are dropped here because the sort and build_report_players dereference each
  // entry.
  for (const auto& [vehicle, player] : battle.battle_players()) {
    if (player) sorted.push_back(player);
  }
  // Account id first, then entity id for players that share one, so the report's order does not
  // hang on the order of the source map unless both ids are equal.
  std::ranges::stable_sort(sorted, [](const SharedPlayer& a, const SharedPlayer& b) {
    const auto& sa = a->initial_state();
    const auto& sb = b->initial_state();
    if (sa.db_id != sb.db_id) return sa.db_id < sb.db_id;
    return sa.entity_id < sb.entity_id;
  });

  BattleReport report;
  // The pointer to `results` is needed only during this call, as the players receive copies of
  // their parts.
  report.players = build_report_players(sorted, world, observed_damage, damage_total, kill_lists, deaths,
                                        results ? &*results : nullptr);
  // The lists may be moved now because the summaries have already copied theirs. Kills by a
  // vehicle that belongs to no player in the report are left out.
  for (auto& [killer, kills] : kill_lists) {
    if (report.player_for_vehicle(killer)) report.kills_by_player.emplace(killer, std::move(kills));
  }
  const auto self = std::ranges::find_if(report.players, [](const SharedPlayer& p) { return p->relation() == 0; });
  if (self == report.players.end()) return std::unexpected(ReportError{ReportError::Kind::NoRecordingPlayer});
  report.self_player = *self;

  fill_durations(report, match);
  report.battle_results = match.battle_results;
  report.finish_reason = match.finish_reason;
  // Cut to its low byte just as the winner is in outcome_for, so that the two compare equal for
  // the same team.
  const auto self_team = static_cast<std::uint8_t>(report.self_player->initial_state().team_id & 0xFF);
  report.outcome = outcome_for(match, self_team, report.winner_team);

  report.arena_id = match.arena_id.value_or(0);
  report.game_version = battle.version();
  report.match_group = meta.matchGroup.value_or("");
  report.max_duration = static_cast<std::int32_t>(meta.duration);
  report.game_mode = game_mode_from_metadata(meta.gameMode);
  report.game_type = rpc::GameType::from_str(meta.gameType.value_or(""));

  report.map_name = translated_name(battle.provider(), "IDS_", meta.mapName);
  report.scenario_name = translated_name(battle.provider(), "IDS_SCENARIO_", meta.scenario);

  const auto& chat = world.res<GameChat>();
  report.game_chat.assign(chat.begin(), chat.end());
  report.capture_points = battle.capture_point_data();
  const auto& pickups = world.res<BuffPickups>();
  report.drop_pickups.assign(pickups.begin(), pickups.end());
  const auto& scores = world.res<TeamScores>();
  report.team_scores.assign(scores.begin(), scores.end());
  for (const auto& [key, entry] : world.res<SelfPlayerStats>().damage_stats) report.damage_stats.push_back(entry);

  for (const auto& [entity, id, state] : ecs::query<ecs::Of<GameId, BuildingState>>(world).iter(world)) {
    report.buildings.emplace_back(id.id, state);
  }
  for (const auto& [entity, id, division] : ecs::query<ecs::Of<GameId, Division>>(world).iter(world)) {
    report.divisions.emplace(id.id, division.letter);
  }
  for (const auto& [entity, id, zone] : ecs::query<ecs::Of<GameId, BuffZoneData>>(world).iter(world)) {
    report.buff_zones.emplace(id.id, zone);
  }
  // Entities whose consumables were never used get no entry, even when they have slots.
  for (const auto& [entity, id, consumables] : ecs::query<ecs::Of<GameId, Consumables>>(world).iter(world)) {
    if (!consumables.uses.empty()) report.consumable_activations.emplace(id.id, consumables.uses);
  }
  // Follows the list rather than a query, which keeps the zones in list order; entities that are
  // gone or carry no zone data are skipped.
  for (const Entity entity : world.res<WeatherZoneList>()) {
    const WeatherZoneData* zone = world.is_alive(entity) ? world.get<WeatherZoneData>(entity) : nullptr;
    if (zone != nullptr) report.weather_zones.push_back(*zone);
  }
  report.death_clocks = std::move(death_clocks);

  // The lists only the report's readers need are moved, not copied: they are the largest in the world.
  report.burn_changes = take<BurningFlagChanges>(world);
  report.ribbons = take<RibbonLog>(world);
  report.hits = take<ShotKillLog>(world);
  report.shots = take<SalvoLog>(world);
  report.presence = take<EntityPresence>(world);
  report.burning_flags_observed = world.res<BurningFlagsSeen>().value;
  return report;
}

}  // namespace krev_battle_world::report
