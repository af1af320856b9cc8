#pragma once
// Turns a battle's result records into the display-ready rows of its results table: grouped numbers,
// "m:ss" lifetimes, hover breakdowns, relation, class text and icon, copies of the per-player records.

#include "quillhaven/data/game_data/game_icons.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillhaven::task::report_rows {

using replay_parser::PlayerRow;
using replay_parser::PlayerRowInput;
using replay_parser::TooltipText;

// What the skills cell shows: its text, the colour level 0..3 of that text, and the ship build section's
// warning.
struct SkillRemarks {
  std::string summary;
  std::uint8_t level = 0;
  std::optional<std::string> warning;
};

// Services of neighbours that the row builder reaches through narrow hooks; an empty hook gives nothing.
struct RowBuildPorts {
  // The captain-skill remarks of a record (its four skill counts and learned skills).
  std::function<SkillRemarks(const krev_replay_insights::battle_report::PlayerResultRow&)> skill_remarks;
  // The recording player's own breakdown of one damage kind (2 spotting, 3 potential) from the replay's
  // events; none when no event counts.
  std::function<std::optional<TooltipText>(std::uint8_t kind)> self_breakdown;
  // The shared ship-class icon table, read before the build's own; the caller holds its read lock.
  const data::game_data::ShipIconMap* class_icons = nullptr;
};

// One row. The caller holds the read lock of `input.build_data` (the display report's build does).
PlayerRow build_player_row(const PlayerRowInput& input, const RowBuildPorts& ports = {});

// The skills cell of a row made again from the row's own counts and build, in the interface language: a change
// of language redraws it at once. A row built without the cell keeps none.
void refresh_skill_remarks(PlayerRow& row);

// What the battle report of `input` gives the row builder itself: the recording player's spotting and
// potential damage by weapon group, from its damage statistics. Valid while `input.report` lives.
RowBuildPorts report_row_ports(const PlayerRowInput& input);

// The breakdown lines of one keyed figure map: the table's labels in table order, zero and absent values left
// out, numbers grouped for "en-US". Empty text when no line is left.
TooltipText breakdown_tooltip(std::span<const krev_replay_insights::battle_report::ResultKey> kinds,
                              const krev_replay_insights::battle_report::FigureMap& values);

// The potential-damage breakdown: the three shares and, as "Depth Charge", what the total has beyond them.
TooltipText potential_tooltip(std::uint64_t total, const std::array<std::uint64_t, 3>& parts);

// Whole minutes, ":" and two-digit seconds: 65 gives "1:05", 600 gives "10:00".
std::string format_time_lived(std::uint64_t seconds);

}  // namespace quillhaven::task::report_rows
