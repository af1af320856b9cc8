#pragma once
// The input half of a tactics board's map: committing drawing-tool results, editing capture points
// (select, place, move, resize, delete), annotation interaction, pings, opening the paint menu, and the
// board's keys. Every change is told to a session through the board's senders.

#include "qh_collab_ui/interaction/pointer.hpp"
#include "quillhaven/replay/tactics/board.hpp"
#include "quillhaven/replay/tactics/map_layout.hpp"

#include <optional>

namespace quillhaven::replay::tactics {

// The board's keys pressed in this frame. Keys reach a board only while its window has the focus, and the
// editing keys (Delete, Backspace, [, ], Ctrl+Z) never while a text field takes the keyboard: typing a
// preset name must not delete a capture point.
struct BoardKeys {
  bool delete_cap = false;  // Delete or Backspace
  bool escape = false;
  bool narrower = false;   // [
  bool wider = false;      // ]
  bool undo = false;       // Ctrl+Z
  bool shortcuts = false;  // the tool shortcuts may be read
};
BoardKeys read_board_keys();

// One frame of the map area's pointer.
struct MapInput {
  BoardLayout layout;
  MapTransform transform;
  qh_collab_ui::PointerResponse response;
  std::optional<Point> press;            // where the primary press of this click or drag happened
  std::optional<Point> secondary_click;  // where a secondary click happened in this frame
  std::optional<Point> pointer;          // the latest pointer position
  bool primary_down = false;
  Point movement;  // of the pointer in this frame
  BoardKeys keys;
  double now = 0.0;  // GUI time of local pings
};

void map_input(TacticsBoard& board, TacticsBoardState& state, const MapInput& input);

}  // namespace quillhaven::replay::tactics
