/*
 * Turns a parsed replay into a RecordedBattle and feeds it to the player tracker. Both record
 * functions go through recordable_battle, which drops replays that have no battle report or no
 * readable date; they differ in who takes care of locking.
 */
#include "quillhaven/task/indexing/tracker.hpp"

#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/logging.hpp"
#include "krev_replay_insights/replay_time/replay_time.hpp"

#include <spdlog/spdlog.h>

#include <mutex>

namespace quillhaven::task::indexing {

namespace pt = quillhaven_viewmodel::player_tracker;

// Leaves the time empty when the date cannot be parsed, so a caller that needs a time must test
// it.
std::optional<pt::RecordedBattle> recorded_battle(const replay_parser::Replay& replay) {
  if (!replay.battle_report) return std::nullopt;
  pt::RecordedBattle battle;
  battle.arena = static_cast<pt::ArenaId>(replay.battle_report->arena_id);
  battle.time = krev_replay_insights::replay_time::parse_replay_datetime(replay.file.meta.dateTime);
  for (const auto& vehicle : replay.file.meta.vehicles) battle.vehicles.push_back({vehicle.name, vehicle.relation});
  for (const auto& player : replay.battle_report->players) {
    // Player slots can be null; they are skipped, so roster positions need not match those in the
    // report.
    if (!player) continue;
    const auto& state = player->initial_state();
    battle.roster.push_back(
        {state.username, state.clan, state.clan_id, state.db_id, state.prebattle_id(), state.is_bot});
  }
  return battle;
}

namespace {

// The battle when it can be recorded; every encounter needs a time.
std::optional<pt::RecordedBattle> recordable_battle(const replay_parser::Replay& replay) {
  auto battle = recorded_battle(replay);
  if (!battle) return std::nullopt;
  if (!battle->time) {
    krev_core::logging::get("quillhaven::task::replays")
        ->warn("not recording replay {} in the player tracker: its date \"{}\" cannot be read",
               replay.path.value_or(std::filesystem::path()).string(), replay.file.meta.dateTime);
    return std::nullopt;
  }
  return battle;
}

}  // namespace

void record_battle(pt::SharedPlayerTracker& tracker, const replay_parser::Replay& replay) {
  const auto battle = recordable_battle(replay);
  if (!battle) return;
  // The battle is built before the lock is taken, so parsing and logging never hold up other users
  // of the tracker.
  std::unique_lock lock(tracker.lock);
  tracker.value.record_battle(*battle);
}

// Takes no lock itself: the caller must keep others away from the tracker during the call.
void record_battle_locked(pt::PlayerTracker& tracker, const replay_parser::Replay& replay) {
  if (const auto battle = recordable_battle(replay)) tracker.record_battle(*battle);
}

}  // namespace quillhaven::task::indexing
