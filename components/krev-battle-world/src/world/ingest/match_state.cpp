/*
 * Writes match-level events into MatchState and room states into the shared player records of
 * BattlePlayers. Property events are sorted by name to a helper, and a value of an unusable type
 * leaves the state alone. The winner and finish reason can come from both the battleResult
 * property and the battle end event, and whichever supplies a value last stands.
 */
#include "krev_battle_world/ingest/match_state.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>

#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/game_duration.hpp"
#include "krev_battle_world/log.hpp"

namespace krev_battle_world {

namespace {

namespace rpc = dovuzeruro::rpc;
using krev_replays::analyzer::ConnectionChange;
using krev_replays::analyzer::ConnectionChangeKind;
using krev_replays::analyzer::PlayerStateData;
using krev_replays::analyzer::RawPlayerState;

// Any integer kind as 64 bits: signed kinds sign-extended, unsigned ones zero-extended (a Uint64 keeps its bits).
std::optional<std::int64_t> integer_of(const rpc::ArgValue* value) {
  // Accepting null lets callers pass a dictionary look-up straight in, so a missing key and a
  // non-integer value both give no result.
  if (value == nullptr) return std::nullopt;
  if (auto v = value->as_i64()) return v;
  if (auto v = value->as_u64()) return static_cast<std::int64_t>(*v);
  return std::nullopt;
}

void apply_battle_result(ComponentWorld& world, const rpc::ArgValue& value, float clock,
                         const rpc::BattleConstants* constants) {
  const rpc::FixedDict* result = value.as_dict();
  if (result == nullptr) return;
  const auto winner = integer_of(result->get("winnerTeamId"));
  const auto finish = integer_of(result->get("finishReason"));
  // A winner of -1 means nobody won, and lower values are ignored, as is a finish reason of 0 or
  // less. The two are judged separately, so one can be stored without the other.
  const bool usable_winner = winner && *winner >= -1;
  const bool has_finish = finish && *finish > 0;
  if (!usable_winner && !has_finish) return;

  auto& match = world.res_mut<MatchState>();
  if (usable_winner) {
    match.winner = *winner == -1 ? MatchWinner{MatchWinner::NoWinner{}} : MatchWinner{MatchWinner::Team{*winner}};
    // Later results may replace the winner, but the clock keeps the first time a usable one
    // arrived here.
    if (!match.winner_known_clock) match.winner_known_clock = clock;
  }
  if (has_finish) {
    // An id the constants do not name clears the stored reason; ids beyond 32 bits are named nowhere.
    match.finish_reason = constants != nullptr && *finish <= UINT32_MAX
                              ? rpc::FinishType::from_id(static_cast<std::uint32_t>(*finish), *constants)
                              : std::nullopt;
  }
}

void apply_battle_stage(ComponentWorld& world, const rpc::ArgValue& value, float clock,
                        const rpc::BattleConstants* constants) {
  const auto bits = value.as_u32_bits();
  if (!bits) return;
  // The bits are reinterpreted as a signed id, so 4294967295 is looked up as -1.
  const auto id = static_cast<std::int32_t>(*bits);
  std::optional<std::uint8_t> code;
  if (constants != nullptr) {
    if (const auto found = constants->stages.find(id); found != constants->stages.end()) code = found->second;
  }
  auto& match = world.res_mut<MatchState>();
  // Without constants, or with an id they do not list, the stage becomes kUnknownBattleStage
  // instead of keeping its previous value.
  match.battle_stage = code.value_or(kUnknownBattleStage);
  // An empty code equals no stage, so an unknown stage never sets this clock. Only the first
  // waiting stage does.
  if (code == static_cast<std::uint8_t>(rpc::BattleStageKind::WAITING) && !match.waiting_stage_clock) {
    match.waiting_stage_clock = clock;
  }
}

// Connected as the game says; a player without the flag (a bot has none) counts as connected when it is a bot.
bool is_connected(const PlayerStateData& state) {
  return state.human_properties ? state.human_properties->is_connected : state.is_bot;
}

bool died(const ComponentWorld& world, EntityId ship) {
  // A ship missing from the index counts as not dead, without a search of the kill log.
  if (!world.res<GameEntityIndex>().contains(ship)) return false;
  const auto& kills = world.res<KillLog>();
  return std::ranges::any_of(kills, [&](const KillRecord& kill) { return kill.victim == ship; });
}

// Finds the player by the id in the room state, merges the state into that player's end state,
// then records a connection change if there was one. A state with no id, a non-integer id or an id
// of no known player is dropped before anything is marked.
void apply_room_state(ComponentWorld& world, const RawPlayerState& state, float clock) {
  const auto id_entry = state.find("id");
  if (id_entry == state.end()) return;
  const std::int64_t* id = id_entry->second ? id_entry->second->as<std::int64_t>() : nullptr;
  if (id == nullptr) {
    log::logger(log::Target::MatchState).debug("skipping a room state whose id is not an integer");
    return;
  }
  const auto& players = world.res<BattlePlayers>();
  const auto found = std::ranges::find_if(players, [&](const auto& entry) {
    return entry.second != nullptr && entry.second->initial_state().player_id == *id;
  });
  if (found == players.end()) return;
  // The pointer is copied so that the code below does not depend on the iterator after res_mut.
  const SharedPlayer player = found->second;
  // The player record is shared, not owned by the world; the mark tells views that a player changed.
  world.res_mut<BattlePlayers>();

  // The merge must precede the is_connected check below, which reads the end state and falls back
  // to the initial state only when there is none.
  player->update_end_state([&](PlayerStateData& end) { end.update_from(state); });
  // Stored with the change, this tells whether the ship's death was already in the kill log when
  // the connection changed.
  const bool had_death_event = died(world, player->initial_state().entity_id);
  const bool connected = is_connected(player->end_state().value_or(player->initial_state()));
  const auto kind = connected ? ConnectionChangeKind::Connected : ConnectionChangeKind::Disconnected;
  player->update_connection_changes([&](std::vector<ConnectionChange>& changes) {
    // The history starts with a connection and then alternates.
    const bool record = changes.empty() ? connected : changes.back().event_kind != kind;
    // Reports of connected, connected, disconnected give two entries, at the first and third; a
    // first report of disconnected gives none.
    if (record) changes.push_back({game_duration_of(clock), kind, had_death_event});
  });
}

}  // namespace

void ingest_arena_id(ComponentWorld& world, const events::ArenaStateReceived& event, float /*clock*/,
                     const IngestContext& /*context*/) {
  // The first arena id stays; later events neither replace it nor mark the state.
  if (world.res<MatchState>().arena_id) return;
  world.res_mut<MatchState>().arena_id = event.arena_id;
}

void ingest_match_property(ComponentWorld& world, const events::EntityProperty& event, float clock,
                           const IngestContext& context) {
  // The helpers accept null here: the stage then becomes unknown and a positive finish reason
  // clears the stored one.
  const rpc::BattleConstants* constants = context.constants != nullptr ? &context.constants->battle : nullptr;
  if (event.property == "battleResult") {
    apply_battle_result(world, event.value, clock, constants);
  } else if (event.property == "battleStage") {
    apply_battle_stage(world, event.value, clock, constants);
  } else if (event.property == "timeLeft") {
    if (const auto left = integer_of(&event.value)) world.res_mut<MatchState>().time_left = *left;
  }
}

void ingest_player_room_states(ComponentWorld& world, events::GameRoomStateChanged&& event, float clock,
                               const IngestContext& /*context*/) {
  // States are applied in order, so when two concern the same player the second builds on the
  // first and may add its own connection change.
  for (const RawPlayerState& state : event.player_states) apply_room_state(world, state, clock);
}

void ingest_battle_end(ComponentWorld& world, const events::BattleEnd& event, float clock,
                       const IngestContext& /*context*/) {
  auto& match = world.res_mut<MatchState>();
  match.battle_ended = true;
  match.battle_end_clock = clock;
  // Without has_winner an earlier winner stays. Otherwise a byte of 255, which is -1 when signed,
  // gives NoWinner, and 1 gives team 1.
  if (event.has_winner) {
    // The byte is the game's signed team id: a negative one means the battle ended without a winner.
    match.winner =
        event.winner >= 128 ? MatchWinner{MatchWinner::NoWinner{}} : MatchWinner{MatchWinner::Team{event.winner}};
  }
  // An event without a finish type leaves the stored reason in place, unlike an unnamed id in
  // battleResult, which clears it.
  if (event.finish_type) match.finish_reason = event.finish_type;
}

void ingest_battle_results(ComponentWorld& world, events::BattleResults&& event, float /*clock*/,
                           const IngestContext& /*context*/) {
  // The text is copied into a string of its own, so it outlives the event; a later event replaces
  // it whole.
  world.res_mut<MatchState>().battle_results = std::string(event.text());
}

}  // namespace krev_battle_world
