#pragma once
// A tactics board's map: the square map area with its zoom and pan, the map, grid, capture points,
// annotations with their range circles, previews, cursors and pings, and the input that edits them.

#include "quillhaven/replay/tactics/board.hpp"

namespace quillhaven::replay::tactics {

// The board's central area for this frame, in the current ImGui window's remaining content region.
void map_view(TacticsBoard& board, TacticsBoardState& state);

}  // namespace quillhaven::replay::tactics
