#pragma once
// The parts of a result row that come from the player record and the battle report rather than from the
// post-battle results, one function per step of the row's construction.

#include <string>

#include "krev_replay_insights/battle_report/result_row.hpp"

namespace krev_replay_insights::battle_report::detail {

// Class, ship names, tier and the test-ship flag.
void fill_ship(PlayerResultRow& row, const ReplayPlayer& player, const gp::GameDataLookup& lookup);
// The four captain skill numbers, the observed damage and kills; needs the ship's class.
void fill_captain_summary(PlayerResultRow& row, const ReplayPlayer& player);
// The recording player's spotting and potential damage from its damage statistics.
void fill_observed_statistics(PlayerResultRow& row, const BattleReport& report);
// The build's consumable slots with the activations counted against them.
void fill_consumable_usage(PlayerResultRow& row, const ReplayPlayer& player, const BattleReport& report,
                           GameData data);
// Survival, the death time and the time the ship lived.
void fill_survival(PlayerResultRow& row, const ReplayPlayer& player, const BattleReport& report);
// Account, names, team, flags, clan colour, division and the build display.
void fill_identity(PlayerResultRow& row, const ReplayPlayer& player, const BattleReport& report, GameData data);
ConnectionReport connection_report(const ReplayPlayer& player);

// A bot's name may be a text key; anyone else's name is shown as it is.
std::string shown_name(const krev_replays::analyzer::PlayerStateData& state, const gp::GameDataLookup& lookup);
// The translated name of a ship parameter id, or the id in decimal.
std::string ship_display_name(std::uint64_t ship_id, const gp::GameDataLookup& lookup);

}  // namespace krev_replay_insights::battle_report::detail
