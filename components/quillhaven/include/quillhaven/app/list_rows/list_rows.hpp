#pragma once
// Two list bodies that the replay views draw: the capture-point team choices of a tactics-board shape, and
// the rows of the renderer's advantage breakdown grid.

#include "krev_core/team_advantage.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace quillhaven::app::list_rows {

// A capture point's team in the language shown: "Team 1 (Green)" (0), "Team 2 (Red)" (1), "Neutral" (any other);
// the text ends in a NUL.
std::string_view cap_team_name(std::int64_t team);
// The entries of an owner combo box: "Neutral" (-1), "Team 1 (Green)" (0), "Team 2 (Red)" (1).
void show_cap_team_choices(std::int64_t& owner);
// The tactics board's name for the same items.
inline void cap_team_items(std::int64_t& owner) { show_cap_team_choices(owner); }

// One row of the breakdown grid: its value text and the translation key of its label.
using BreakdownRow = krev_core::AdvantageBreakdownRow;
// The cells of the two-column grid: every row but the last plainly, then a separator row, then the last row
// (the total) in strong text. Called inside the grid's table.
void show_breakdown_rows(std::span<const BreakdownRow> rows);

}  // namespace quillhaven::app::list_rows
