#pragma once
// The renderer map's canvas: a 768-point square map under a 32-point score bar, with optional roster or
// stats columns beside it, scaled to fit the window. Every drawing and hit test of the map view maps
// through one `MapTransform`.

#include "qh_collab_ui/types/geometry.hpp"

#include <cstdint>

namespace quillhaven::replay::view {

using qh_collab_ui::kCanvasHeight;
using qh_collab_ui::kHeaderHeight;
using qh_collab_ui::kMapSize;
using qh_collab_ui::kMinimumScale;
using qh_collab_ui::kSideColumnWidth;
inline constexpr float kShipHitRadius = 30.0F;  // screen points
inline constexpr std::uint8_t kBackground[4] = {20, 25, 35, 255};

// One map geometry for every map view: the annotation canvas's.
using qh_collab_ui::CanvasPlacement;
using qh_collab_ui::MapCanvasLayout;
using qh_collab_ui::MapTransform;
using qh_collab_ui::Point;
using qh_collab_ui::ScreenRect;

// Rosters take a column on each side and win over the stats panel, which takes one on the right.
CanvasPlacement place_canvas(ScreenRect region, bool show_team_rosters, bool show_stats_panel);

// The transform of a placed canvas at the given zoom and pan.
MapTransform map_transform(const CanvasPlacement& placement, Point pan, float zoom);

}  // namespace quillhaven::replay::view
