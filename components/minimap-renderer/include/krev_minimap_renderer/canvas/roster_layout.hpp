#pragma once
// Where the frame canvas draws the rows of a team roster and their consumable slots, in frame pixels. The
// interactive view lays its hover areas over the same boxes, so both read them from here.

#include <cstddef>
#include <vector>

#include "krev_minimap_renderer/draw_command/draw_command.hpp"

namespace krev_minimap_renderer {

struct PixelBox {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

struct RosterRowBox {
  std::size_t row = 0;  // index into the roster's rows
  PixelBox box;
  std::vector<PixelBox> consumables;  // one per consumable of the row, in order
};

// The rows that fit into the roster's height, in order. `primary_scale_factor` is the canvas fonts' own.
std::vector<RosterRowBox> roster_row_boxes(const DrawCommand::TeamRoster& roster, float primary_scale_factor);

}  // namespace krev_minimap_renderer
