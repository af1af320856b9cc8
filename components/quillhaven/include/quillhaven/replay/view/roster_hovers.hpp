#pragma once
// Invisible hover areas over the painted roster: a consumable icon explains itself in a tooltip, and a
// player row shows the player's build in a tooltip or, after a click, in a popup that stays open.

#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/replay/view/build_tooltips.hpp"
#include "quillhaven/replay/view/map_view.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace quillhaven::replay::view {

// What the hovers know of one roster row in this frame.
struct RosterRowData {
  std::shared_ptr<const window::PlayerBuildSummary> build;           // none when unknown
  std::optional<RosterEntry> entry;                                  // none when the frame has no such row
  bool build_hover = false;  // every row in debug mode, else the recording players' own rows
};

// The rows' data from the window's shared state and last frame, in the order of `rows`, under one lock.
std::vector<RosterRowData> roster_row_data(const window::RendererSharedState& shared,
                                           const std::vector<RosterRowRegion>& rows);
// The lines of the consumable shown at `region`, from the last frame's roster; none when it is gone.
std::optional<ConsumableTooltipLines> consumable_lines_at(const window::RendererSharedState& shared,
                                                          const ConsumableRegion& region);

// The hover step of the map view over `frame.consumables` and `frame.roster_rows`. `icons` are the window's
// icon textures, when it has them.
void roster_hovers(MapFrame& frame, const app::textures::RendererIconTextures* icons = nullptr);

// The same over explicit data; `lines_at` gives the lines of a hovered consumable.
void roster_hovers(MapFrame& frame, const std::vector<RosterRowData>& rows,
                   const std::function<std::optional<ConsumableTooltipLines>(const ConsumableRegion&)>& lines_at,
                   const app::textures::RendererIconTextures* icons);

}  // namespace quillhaven::replay::view
