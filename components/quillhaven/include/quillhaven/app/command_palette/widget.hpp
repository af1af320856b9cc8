#pragma once
// The palette's list widget: a modal list with a text field and placeholder, keyboard selection and
// optional fuzzy ranking. Up and Down move the selection, Enter chooses, Escape goes back, a click
// outside closes.

#include "quillhaven/state/palette/palette.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillhaven::app::command_palette {

// The score of `label` for the typed `pattern` (case-insensitive ASCII subsequence; consecutive and
// word-start matches score higher), or none when it does not match. An empty pattern scores 0.
std::optional<int> fuzzy_score(std::string_view pattern, std::string_view label);

// Positions of the entries shown: all of them in order without filtering, else the matching ones best
// first (ties keep the given order).
std::vector<std::size_t> visible_entries(std::span<const state::palette::PaletteEntry> entries,
                                         std::string_view pattern, bool filter);

std::optional<state::palette::WidgetOutcome> palette_widget(state::palette::PaletteWidgetState& state,
                                                            std::span<const state::palette::PaletteEntry> entries,
                                                            std::string_view placeholder_text, bool filter);

// The palette's frame: while open, shows the command list or the current mode's results and acts on
// the widget's outcome. Runs inside an ImGui frame on the GUI thread.
std::optional<state::palette::PaletteAction> show_command_palette(
    state::palette::PaletteState& state, const std::optional<quillhaven_config::db::DbPool>& pool);

}  // namespace quillhaven::app::command_palette
