#pragma once
// The steps of a tactics board window's frame, each on the board's locked state: taking over what the
// session changed (by revision), the title, the three panels and the close. A peer's map picture is read
// here too, with its size checked before any pixel buffer exists.

#include "quillhaven/replay/tactics/board.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quillhaven::replay::tactics {

inline constexpr std::string_view kBoardTitle = "Tactics Board";
// The largest side of a map picture that another member's PNG may have.

// Takes over the session entry's annotations, capture points and map when their revisions are ahead of
// what the board applied last. Nothing without a session or an entry.
void apply_session_changes(TacticsBoard& board, TacticsBoardState& state);

// "Tactics Board", then " — {map}" once a map is chosen and " — {layout}" when a layout is too. Written into
// `state.window_title`, whose buffer each frame reuses.
const std::string& tactics_board_title(TacticsBoardState& state, const data::game_data::SharedBuildData& game_data);

// Stores the title in the board's session entry when it differs.
void publish_board_title(const TacticsBoard& board, const std::string& title);

// Whether the board's controls show: outside a session always, in one only to the host and co-hosts.
bool shows_board_controls(const TacticsBoard& board);

// The three panels in the current window: the toolbar on top, the controls at the bottom (when shown)
// and the map in between.
void tactics_board_panels(TacticsBoard& board, TacticsBoardState& state, bool controls);

// The board window's frame on its locked state. Unless minimised, the session's changes are taken over
// and the title published; `open_window(title)` opens the window and says whether its body shows, and the
// panels are drawn in it then. The caller closes the window.
template <class OpenWindow>
void show_tactics_board(TacticsBoard& board, TacticsBoardState& state, bool minimized, OpenWindow&& open_window) {
  if (!minimized) apply_session_changes(board, state);
  const std::string& title = tactics_board_title(state, board.game_data);
  if (!minimized) publish_board_title(board, title);
  if (open_window(title) && !minimized) tactics_board_panels(board, state, shows_board_controls(board));
}

// The window was closed: its geometry saved under TacticsBoard, the save woken, the session's sink of the
// board removed, the board closed for good.
void close_tactics_board(TacticsBoard& board, const quillhaven_config::settings::WindowSettings& geometry);

}  // namespace quillhaven::replay::tactics
