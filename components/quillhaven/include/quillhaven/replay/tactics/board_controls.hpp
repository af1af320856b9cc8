#pragma once
// A tactics board's bottom-panel controls: the map and mode choice, the preset bar, and the scan of the
// replays folder that learns capture-point layouts.

#include "quillhaven/replay/tactics/board.hpp"

namespace quillhaven::replay::tactics {

void map_selector(TacticsBoard& board, TacticsBoardState& state);
void preset_bar(TacticsBoard& board, TacticsBoardState& state);
void populate_caps_button(TacticsBoard& board, TacticsBoardState& state);

}  // namespace quillhaven::replay::tactics
