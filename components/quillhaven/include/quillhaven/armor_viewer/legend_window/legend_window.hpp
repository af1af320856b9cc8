#pragma once
// The armor viewer tab's thickness legend: one floating window for the whole tab, shown while some pane has
// a ship. Whether it is open, folded and where it stands live in the stored armor viewer defaults, so it
// comes back as it was left.

#include "dovuzeruro/game_params/ttx/armor_materials.hpp"
#include "quillhaven/state/records/records.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillhaven::armor_viewer::legend_window {

// The window's content, the colour legend of armor thickness; none: a stand-in that says it is not available.
using LegendBody = std::function<void()>;

using dovuzeruro::game_params::ttx::ArmorLegendEntry;

// A thickness band as its legend row shows it: the colour in 8-bit channels (each component times 255,
// truncated, saturated, NaN as 0) with alpha 204, and "14-24 mm", or "400+ mm" from an upper bound of
// 999 on (bounds truncated to whole millimetres, saturated, NaN as 0).
struct LegendRow {
  std::array<std::uint8_t, 4> rgba{};
  std::string range;
};
[[nodiscard]] LegendRow legend_row(const ArmorLegendEntry& band);

// One row: a 12 by 10 swatch with rounded corners, then the range in 11-point text.
void legend_row_ui(const ArmorLegendEntry& band);

// The legend window's body: the ten thickness bands, thinnest first, tightly spaced.
void thickness_legend_body();

// Where the window opens when it has never been shown, from the top left corner of its area.
inline constexpr std::pair<float, float> kLegendStart{10.0F, 100.0F};

// The screen rectangle the window stays inside: the tab's pane area.
struct LegendArea {
  std::pair<float, float> min;
  std::pair<float, float> max;
};

// The window's top left corner that keeps a window of `size` inside `area`; a window larger than the area
// keeps to its top left.
[[nodiscard]] std::pair<float, float> corner_inside(std::pair<float, float> corner, std::pair<float, float> size,
                                                    const LegendArea& area);

// One frame after the pane dock: stores a pane's legend switch (`legend_toggle`), then, while a pane has a
// loaded ship, shows the window inside `area` (a stored corner outside it, or a drag out of it, is brought
// back in) and stores its visibility, folding and corner when they changed (a move of at most half a point
// on each axis is no change).
void show_legend_window(state::records::PersistedRecordsHandle& records, std::optional<bool> legend_toggle,
                        bool ship_loaded, const LegendBody& body, const LegendArea& area);

}  // namespace quillhaven::armor_viewer::legend_window
