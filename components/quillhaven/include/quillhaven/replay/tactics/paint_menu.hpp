#pragma once
// A tactics board's right-click paint menu (drawing tools, the selected ship's configuration, the
// capture point under the pointer, Add Cap) and the two small edit popups beside a selected capture point
// or annotation.

#include "quillhaven/replay/tactics/board.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::replay::tactics {

// The menu's contents for this frame; the caller opened the popup area.
void paint_menu(TacticsBoard& board, TacticsBoardState& state);

// The capture point at `position` of `state.cap_points`: team, radius, label and delete.
void cap_point_edit_popup(TacticsBoard& board, TacticsBoardState& state, std::size_t position);

// The rows of the popup beside one selected annotation: size, colour, filled, team and delete. The board
// passes its id; a renderer window has none. `space_size` is the map's size when known.
void annotation_edit_popup(session_steps::AnnotationLayer& layer, std::size_t index,
                           std::optional<std::int32_t> space_size,
                           const session_steps::Sender<session_steps::SessionAction>& collab_local_tx,
                           std::optional<std::uint64_t> board_id);

}  // namespace quillhaven::replay::tactics
