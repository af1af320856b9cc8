#pragma once
// The armor viewer tab's thickness legend: one floating window for the whole tab, shown while some pane has
// a ship. Whether it is open, folded and where it stands live in the stored armor viewer defaults, so it
// comes back as it was left.

#include "quillhaven/state/records/records.hpp"

#include <functional>
#include <optional>

namespace quillhaven::armor_viewer {

// The window's content, the colour legend of armor thickness; none: a stand-in that says it is not available.
using LegendBody = std::function<void()>;

// Where the window opens when it has never been shown.
inline constexpr std::pair<float, float> kLegendStart{10.0F, 100.0F};

// One frame after the pane dock: stores a pane's legend switch (`legend_toggle`), then, while a pane has a
// loaded ship, shows the window and stores its visibility, folding and corner when they changed (a move of
// at most half a point on each axis is no change).
void show_legend_window(db::PersistedRecordsHandle& records, std::optional<bool> legend_toggle, bool ship_loaded,
                        const LegendBody& body);

}  // namespace quillhaven::armor_viewer
