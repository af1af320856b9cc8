/*
 * Turns one frame of mouse and keyboard input on the board's map into edits of annotations and
 * capture points, pings and menu changes. An active drawing tool gets the pointer first; with the
 * Select tool and no open menu, capture points are handled next, then annotations. The right
 * click, Escape, tool shortcuts, line width and undo follow in that order. The annotation layer is
 * locked anew for each step that uses it, while edits are sent out to the session as they happen.
 */
#include "quillhaven/replay/tactics/map_input.hpp"

#include "qh_collab_ui/interaction/interaction.hpp"
#include "quillhaven/replay/view/map_annotations.hpp"
#include "quillhaven/replay/view/map_view.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <variant>

namespace quillhaven::replay::tactics {

namespace {

namespace tool = qh_collab_ui::tool;
namespace action = session_steps::action;
namespace annotation_op = session_steps::annotation_op;
namespace cap_point_op = qh_collab_client::cap_point_op;
using session_steps::AnnotationLayer;

// Keys by their GLFW codes, which are ImGui's key indices for printable keys.
constexpr int kKeyZ = 'Z';
constexpr int kKeyLeftBracket = '[';
constexpr int kKeyRightBracket = ']';
constexpr float kRingGrab = 8.0F;  // screen points either side of a capture point's ring

// ImGui gives -1 for a named key that is not mapped, so the index is checked before it is used.
// Key repeat is off: a held key counts once.
bool pressed(int key) {
  return key >= 0 && key < IM_ARRAYSIZE(ImGui::GetIO().KeysDown) && ImGui::IsKeyPressed(key, false);
}
bool pressed_named(ImGuiKey key) { return pressed(ImGui::GetKeyIndex(key)); }

bool selecting(const AnnotationLayer& layer) { return std::holds_alternative<tool::Select>(layer.tool); }

// A size of zero or less counts as unknown, because positions are scaled by it; map_input then
// skips the capture points.
std::optional<std::int32_t> space_size_of(const TacticsBoardState& state) {
  if (!state.map_info || state.map_info->space_size <= 0) return std::nullopt;
  return state.map_info->space_size;
}

// Gives 0 when there is no session. It takes the session's lock, so it must not be called from
// inside the layer's.
std::uint64_t local_user(const TacticsBoard& board) {
  if (!board.session) return 0;
  const std::lock_guard lock(board.session->lock);
  return board.session->my_user_id;
}

// A finished shape joins the layer with a fresh id and the local user as its owner.
void commit_drawing(TacticsBoard& board, AnnotationLayer& layer, const MapInput& input, std::uint64_t owner) {
  qh_collab_ui::DrawOutcome outcome = qh_collab_ui::handle_draw_input(layer, input.response, input.transform);
  if (!outcome.created && !outcome.erase) return;
  // The undo step is taken after the check above, so a frame that draws and erases nothing adds no
  // step.
  qh_collab_ui::push_annotation_undo(layer);
  if (outcome.created) {
    view::add_drawn_annotation(layer, std::move(*outcome.created), owner, board.collab_local_tx, board.board_id);
  }
  // The eraser's index comes from this frame's hit test; one past the lists erases nothing.
  if (outcome.erase) view::remove_annotation(layer, *outcome.erase, board.collab_local_tx, board.board_id);
}

// A selection must exist when this is called. A frozen point is neither removed nor deselected.
void delete_selected_cap(TacticsBoard& board, TacticsBoardState& state) {
  const std::uint64_t id = *state.selected_cap;
  const auto found = std::ranges::find(state.cap_points, id, &BoardCapPoint::id);
  if (found != state.cap_points.end() && found->frozen) return;
  std::erase_if(state.cap_points, [id](const BoardCapPoint& p) { return p.id == id; });
  state.selected_cap.reset();
  state.cap_drag.reset();
  session_steps::send_or_drop(board.collab_local_tx, action::CapPoint{board.board_id, cap_point_op::Remove{id}});
}

void drag_cap(TacticsBoard& board, TacticsBoardState& state, const MapInput& input, std::int32_t space_size) {
  const Point m = input.movement;
  if (input.response.dragged && input.primary_down && (m.x != 0.0F || m.y != 0.0F)) {
    // World units per screen point. If a map of size 1000 is drawn 500 points wide, one point is 2
    // units, so moving the mouse by 10 moves the capture point by 20.
    const float per_point =
        static_cast<float>(space_size) / (input.transform.zoom * input.transform.scale * board_state::kBoardMapSize);
    const float dx = m.x * per_point;
    const float dy = m.y * per_point;
    const auto found = std::ranges::find(state.cap_points, state.dragged_cap, &BoardCapPoint::id);
    // A zoom or scale of zero makes the division infinite or undefined; such a step is dropped
    // before it can spoil the point's position.
    if (found != state.cap_points.end() && !found->frozen && std::isfinite(dx) && std::isfinite(dy)) {
      if (*state.cap_drag == board_state::CapDrag::Move) {
        found->world_x += dx;
        // Screen y grows downwards while world z grows upwards, hence the minus sign.
        found->world_z -= dy;
      } else {
        // The larger of the two movements sets the amount and the horizontal one sets the sign: dx
        // -2 with dy 5 gives -5. A radius of 3 would then become -2 and is held at 0.5.
        const float grow = std::copysign(std::max(std::abs(dx), std::abs(dy)), dx);
        found->radius = std::max(found->radius + grow, 0.5F);
      }
      send_cap_update(board.collab_local_tx, *found, board.board_id);
    }
  }
  // The button state is checked as well, so a drag also ends when its stop event was not seen.
  if (input.response.drag_stopped_with(qh_collab_ui::PointerButton::Primary) || !input.primary_down) {
    state.cap_drag.reset();
  }
}

void click_caps(TacticsBoard& board, TacticsBoardState& state, const MapInput& input, std::int32_t space_size) {
  if (!input.response.clicked || !input.press) return;
  // While placing, a click creates a point and selects it, even on top of an existing one. The
  // mode is switched off afterwards, so one click places one point.
  if (state.placing_cap) {
    const auto [world_x, world_z] = board_state::map_to_world(input.transform.screen_to_map(*input.press), space_size);
    BoardCapPoint point;
    point.id = state.next_cap_id++;
    point.index = board_state::next_cap_index(state.cap_points);
    point.team_id = -1;
    point.world_x = world_x;
    point.world_z = world_z;
    point.radius = 150.0F;
    point.frozen = false;
    send_cap_update(board.collab_local_tx, point, board.board_id);
    state.cap_points.push_back(point);
    state.selected_cap = point.id;
    state.placing_cap = false;
    return;
  }
  const BoardCapPoint* hit = cap_point_at(state.cap_points, space_size, input.transform, *input.press);
  // A click beside all points clears the selection.
  state.selected_cap = hit != nullptr ? std::optional(hit->id) : std::nullopt;
}

void start_cap_drag(TacticsBoardState& state, const MapInput& input, std::int32_t space_size) {
  if (!input.response.drag_started || !input.primary_down || !input.press || state.placing_cap) return;
  // The hit area is widened by the grab distance so the ring can also be caught from just outside.
  const BoardCapPoint* hit = cap_point_at(state.cap_points, space_size, input.transform, *input.press, kRingGrab);
  if (hit == nullptr) return;
  state.selected_cap = hit->id;
  // A frozen point can be selected but not moved or resized.
  if (hit->frozen) return;
  const CapCircle c = cap_screen_circle(*hit, space_size, input.transform);
  const float distance = std::hypot(input.press->x - c.centre.x, input.press->y - c.centre.y);
  state.dragged_cap = hit->id;
  // Near the ring means resize, elsewhere means move. With a radius of 40 on screen, a press 35
  // from the centre is 5 off the ring and resizes; a press at 20 moves the point.
  state.cap_drag =
      std::abs(distance - c.radius) < kRingGrab ? board_state::CapDrag::Resize : board_state::CapDrag::Move;
}

void add_board_ping(TacticsBoard& board, TacticsBoardState& state, Point map, double now) {
  // If the session does not take the ping, it is kept in the board's own list, in white. It is
  // sent out in both cases.
  if (!view::add_session_ping(map, board.session)) {
    state.local_pings.push_back(qh_collab_ui::PingMark{{map.x, map.y}, now, {255, 255, 255}});
  }
  session_steps::send_or_drop(board.collab_local_tx, action::Ping{{map.x, map.y}});
}

}  // namespace

BoardKeys read_board_keys() {
  BoardKeys keys;
  if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) return keys;
  // Escape is read before the text field check, so it still works while typing. Delete, Backspace,
  // the brackets and undo come after it, since there they belong to the text.
  keys.escape = pressed_named(ImGuiKey_Escape);
  keys.shortcuts = true;
  if (view::text_field_has_keyboard()) return keys;
  keys.delete_cap = pressed_named(ImGuiKey_Delete) || pressed_named(ImGuiKey_Backspace);
  keys.narrower = pressed(kKeyLeftBracket);
  keys.wider = pressed(kKeyRightBracket);
  keys.undo = ImGui::GetIO().KeyCtrl && pressed(kKeyZ);
  return keys;
}

void map_input(TacticsBoard& board, TacticsBoardState& state, const MapInput& input) {
  // The session's lock comes before the layer's: the owner of a new shape is read first.
  const std::uint64_t owner = local_user(board);
  bool tool_active = false;
  bool menu_open = false;
  board.annotations->with([&](AnnotationLayer& layer) {
    // Both facts are copied out because the later steps run after the layer is released. They
    // describe the start of the frame, so a menu opened further down has no effect on them until
    // the next call.
    menu_open = layer.context_menu_open;
    if (selecting(layer)) return;
    tool_active = true;
    commit_drawing(board, layer, input, owner);
  });

  const std::optional<std::int32_t> space_size = space_size_of(state);
  if (!tool_active && !menu_open && space_size) {
    // Deleting comes first and also ends a drag, so the drag code below does not go on with a
    // removed point.
    if (state.selected_cap && input.keys.delete_cap) delete_selected_cap(board, state);
    if (state.cap_drag) {
      drag_cap(board, state, input, *space_size);
    } else {
      click_caps(board, state, input, *space_size);
      // A drag that starts here moves nothing yet; drag_cap takes over on the next call.
      start_cap_drag(state, input, *space_size);
    }
  }

  // No map size is needed here, so annotations and pings also work on a board whose size is
  // unknown.
  if (!tool_active && !menu_open) {
    bool ping = false;
    board.annotations->with([&](AnnotationLayer& layer) {
      const qh_collab_ui::InteractionOutcome outcome =
          qh_collab_ui::handle_annotation_interaction(layer, input.response, input.transform);
      const auto announce = [&](std::size_t index) {
        view::send_annotation_update(board.collab_local_tx, layer.annotations, layer.ids, layer.owners, index,
                                     board.board_id);
      };
      if (outcome.rotation_done) announce(*outcome.rotation_done);
      for (const std::size_t index : outcome.changed) announce(index);
      // A click asks for a ping when it leaves no annotation selected. The ping is made after the
      // callback, so the session is not touched while the layer is locked.
      ping = outcome.clicked && layer.selection.empty();
    });
    if (ping && input.response.hover && input.pointer) {
      add_board_ping(board, state, input.transform.screen_to_map(*input.pointer), input.now);
    }
  }

  // A right click returns to the Select tool, cancels placing and opens the menu at the pointer.
  // The old target is cleared first, so the menu has no capture point unless one is hit now.
  if (input.secondary_click) {
    board.annotations->with([&](AnnotationLayer& layer) {
      layer.tool = tool::Select{};
      state.placing_cap = false;
      layer.context_cap_point.reset();
      if (space_size) {
        if (const BoardCapPoint* hit =
                cap_point_at(state.cap_points, *space_size, input.transform, *input.secondary_click)) {
          layer.context_cap_point = hit->id;
        }
      }
      layer.context_menu_open = true;
      layer.context_menu_pos = *input.secondary_click;
    });
  }

  if (input.keys.escape) {
    board.annotations->with([&](AnnotationLayer& layer) {
      // Escape works in two stages: the first press leaves a drawing tool, and a press with Select
      // active clears the selections and placing. A capture point drag ends in both cases.
      if (!selecting(layer)) {
        layer.tool = tool::Select{};
      } else {
        layer.selection.clear();
        state.selected_cap.reset();
        state.placing_cap = false;
      }
    });
    state.cap_drag.reset();
  }

  if (input.keys.shortcuts) {
    board.annotations->with([](AnnotationLayer& layer) { view::handle_tool_shortcuts(layer); });
    view::show_shortcut_overlay("tactics_shortcut_overlay", input.layout.clip);
  }

  // Pressing both keys in the same frame gives 0 and leaves the width alone. Otherwise it changes
  // by 1 and stays within the limits.
  const int step = (input.keys.wider ? 1 : 0) - (input.keys.narrower ? 1 : 0);
  if (step != 0) {
    board.annotations->with([step](AnnotationLayer& layer) {
      layer.stroke_width = std::clamp(layer.stroke_width + static_cast<float>(step), qh_collab_ui::kMinStrokeWidth,
                                      qh_collab_ui::kMaxStrokeWidth);
    });
  }

  if (input.keys.undo) {
    board.annotations->with([&](AnnotationLayer& layer) {
      qh_collab_ui::undo_annotations(layer);
      // Also with nothing undone: the session's copy matches this layer again.
      view::send_annotation_sync(board.session_command_tx, layer.annotations, layer.ids, layer.owners, board.board_id);
    });
  }
}

}  // namespace quillhaven::replay::tactics
