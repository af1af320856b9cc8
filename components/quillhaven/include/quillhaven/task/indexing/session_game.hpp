#pragma once
// The recording player's game record for the session statistics, built from a parsed replay.

#include "krev_replay_insights/battle_report/results_report.hpp"
#include "krev_replays/replay_meta.hpp"
#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::task::indexing {

// What a game record is built from.
struct SessionGameInputs {
  const krev_replays::ReplayMeta* meta = nullptr;
  // The battle results; null when the replay carries none.
  const krev_replay_insights::battle_report::BattleResultsReport* results = nullptr;
  // The battle report's outcome code (0 win, 1 loss, 2 draw, 255 none); none without a battle report.
  std::optional<std::uint8_t> report_outcome;
  // The translated name of a ship by its id; none when the build does not know or name it.
  std::function<std::optional<std::string>(std::uint64_t)> ship_name;
  // An achievement's game parameter id by its parameter name.
  std::function<std::optional<std::uint64_t>(std::string_view)> achievement_id;
};

// The recording player's game, or none without battle results, without the recording player's result
// record or without a vehicle of relation 0.
std::optional<state::tabs::stats::PerGameStat> per_game_stat(const SessionGameInputs& inputs);

// The same read from a parsed replay and its game data; the caller holds the replay's read lock.
std::optional<state::tabs::stats::PerGameStat> game_stat_from_replay(const replay_parser::Replay& replay);

}  // namespace quillhaven::task::indexing
