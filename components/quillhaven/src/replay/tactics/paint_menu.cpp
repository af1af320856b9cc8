#include "quillhaven/replay/tactics/paint_menu.hpp"

namespace quillhaven::replay::tactics {

void paint_menu(TacticsBoard& board, TacticsBoardState& state) { (void)board, (void)state; }

void cap_edit_popup(TacticsBoard& board, TacticsBoardState& state, std::size_t position) {
  (void)board, (void)state, (void)position;
}

void annotation_edit_popup(session_steps::AnnotationLayer& layer, std::size_t index,
                           std::optional<std::int32_t> space_size,
                           const session_steps::Sender<session_steps::SessionAction>& collab_local_tx,
                           std::optional<std::uint64_t> board_id) {
  (void)layer, (void)index, (void)space_size, (void)collab_local_tx, (void)board_id;
}

}  // namespace quillhaven::replay::tactics
