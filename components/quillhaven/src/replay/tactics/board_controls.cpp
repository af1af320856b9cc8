#include "quillhaven/replay/tactics/board_controls.hpp"

namespace quillhaven::replay::tactics {

void map_selector(TacticsBoard& board, TacticsBoardState& state) { (void)board, (void)state; }
void preset_bar(TacticsBoard& board, TacticsBoardState& state) { (void)board, (void)state; }
void populate_caps_button(TacticsBoard& board, TacticsBoardState& state) { (void)board, (void)state; }

}  // namespace quillhaven::replay::tactics
