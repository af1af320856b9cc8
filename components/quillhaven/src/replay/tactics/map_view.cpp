#include "quillhaven/replay/tactics/map_view.hpp"

namespace quillhaven::replay::tactics {

void map_view(TacticsBoard& board, TacticsBoardState& state) { (void)board, (void)state; }

}  // namespace quillhaven::replay::tactics
