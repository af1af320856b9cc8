#pragma once
// The score bar's team advantage label explains itself: an invisible box laid exactly over the painted label
// shows the breakdown of the estimate in a tooltip. The box mirrors the painter's layout of the score bar.

#include "quillhaven/replay/view/map_view.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven::replay::view {

// The size of a text in the game font at a size in screen points.
struct TextExtent {
  float width = 0.0F;
  float height = 0.0F;
};
using MeasureText = std::function<TextExtent(std::string_view text, float size)>;

// Where the painter drew the advantage label: none without an advantage command or with no level. `level_name`
// is the label's text; `bar` the frame's first score bar, if any.
std::optional<ScreenRect> advantage_hover_box(const window::DrawCommand::ScoreBar* bar,
                                              const window::DrawCommand::TeamAdvantage& advantage,
                                              std::string_view level_name, const MapTransform& transform,
                                              const MeasureText& measure);

// The tooltip's body: the heading, and the breakdown rows with the total last, or the note that a team has
// been eliminated when the estimate gives no rows.
void advantage_tooltip_body(const std::optional<krev_core::TeamAdvantage>& estimate);

// The map view's step: finds the commands in the window's last frame, measures with the window's game fonts
// as the canvas painter draws them, and shows the tooltip while the box is hovered.
void advantage_tooltip(MapFrame& frame);

}  // namespace quillhaven::replay::view
