#include "quillhaven/replay/session_steps/session_steps.hpp"

#include "quillhaven_viewmodel/tactics/naming.hpp"

#include <algorithm>

namespace quillhaven::replay::session_steps {

namespace {

using BoardList = std::vector<std::shared_ptr<TacticsBoard>>;

void wire(TacticsBoard& board, CollabSession& session, const std::shared_ptr<SessionState>& session_state) {
  board.collab_local_tx = session.actions;
  board.session_command_tx = session.commands;
  board.session = session_state;
}

void announce(const SessionSteps& steps, TacticsBoard& board) {
  std::uint64_t owner = 0;
  if (board.session) {
    std::lock_guard lock(board.session->lock);
    owner = board.session->my_user_id;
  }
  board.state->with([&](board_state::TacticsBoardState& state) {
    if (!state.map_name) return;
    action::TacticsMapOpened opened;
    opened.map_name = *state.map_name;
    opened.map_id = state.map_id;
    if (state.map_image) opened.map_image_png = encode_map_png(*state.map_image);
    if (state.map_info) opened.space_size = static_cast<std::uint32_t>(std::max(state.map_info->space_size, 0));
    opened.board_id = board.board_id;
    opened.owner_id = owner;
    opened.display_name = steps.map_display_name ? steps.map_display_name(*state.map_name)
                                                 : quillhaven_viewmodel::tactics::map_display_name(*state.map_name);
    send_or_drop(board.collab_local_tx, std::move(opened));
    send_or_drop(board.session_command_tx,
                 command::SyncCapPoints{board_state::to_protocol(state.cap_points), board.board_id});
    board.annotations->with([&](AnnotationLayer& layer) {
      if (layer.annotations.empty()) return;
      // The layer was drawn before the session: every entry becomes this member's, under the id it has.
      layer.owners.assign(layer.annotations.size(), owner);
      AnnotationSet set{layer.annotations, layer.owners, layer.ids};
      send_or_drop(board.session_command_tx, command::SyncAnnotations{board.board_id, std::move(set)});
    });
  });
}

bool open_locally(const BoardList& boards, std::uint64_t id) {
  return std::ranges::any_of(boards, [id](const auto& board) { return board->board_id == id; });
}

void open_from_session(state::tab_state::TabState& state, SessionSteps& steps, BoardList& boards,
                       CollabSession& session, std::uint64_t board_id, const SharedBoard& entry) {
  state.seen_session_boards.insert(board_id);
  std::shared_ptr<TacticsBoard> board = steps.make_board(board_id, entry);
  if (!board) return;
  board->announced = true;
  board->session_bound = true;
  wire(*board, session, steps.session_state);
  boards.push_back(std::move(board));
}

}  // namespace

void run_tactics_boards(state::tab_state::TabState& state, SessionSteps& steps) {
  CollabSession* session = steps.hosted_session ? steps.hosted_session.get() : steps.joined_session.get();
  SessionState& session_state = *steps.session_state;
  const bool build_data = steps.has_current_build_data && steps.has_current_build_data();

  steps.tactics_boards->with([&](BoardList& boards) {
    if (session != nullptr) {
      for (const auto& board : boards) {
        if (board->collab_local_tx) continue;
        wire(*board, *session, steps.session_state);
        if (steps.hosted_session) {
          board->announced = true;
          announce(steps, *board);
        }
      }
    }

    PeerRole role = PeerRole::Peer;
    std::uint64_t me = 0;
    {
      std::lock_guard lock(session_state.lock);
      role = session_state.role;
      me = session_state.my_user_id;
    }
    if (peer::is_authority(role)) {
      for (const auto& board : boards) {
        if (!board->collab_local_tx || board->announced) continue;
        board->announced = true;
        announce(steps, *board);
      }
    }

    if (steps.make_board && build_data) {
      bool auto_open = false;
      {
        auto read = state.settings->read();
        auto_open = !state.settings->value().settings.disable_auto_open_session_windows;
      }
      if (steps.joined_session && auto_open) {
        std::vector<std::pair<std::uint64_t, SharedBoard>> waiting;
        {
          std::lock_guard lock(session_state.lock);
          for (const auto& [id, entry] : session_state.boards) {
            if (!open_locally(boards, id) && !state.seen_session_boards.contains(id)) waiting.emplace_back(id, entry);
          }
        }
        for (const auto& [id, entry] : waiting) {
          if (boards.size() >= kMaxTacticsBoards) break;
          open_from_session(state, steps, boards, *steps.joined_session, id, entry);
        }
      }
      if (session != nullptr) {
        std::vector<std::pair<std::uint64_t, SharedBoard>> requested;
        {
          std::lock_guard lock(session_state.lock);
          // Only the board ids are this step's; the renderer windows' requests stay for their step.
          for (auto it = session_state.windows_to_open.begin(); it != session_state.windows_to_open.end();) {
            auto entry = session_state.boards.find(*it);
            if (entry == session_state.boards.end()) {
              ++it;
              continue;
            }
            requested.emplace_back(entry->first, entry->second);
            it = session_state.windows_to_open.erase(it);
          }
        }
        for (const auto& [id, entry] : requested) {
          if (boards.size() >= kMaxTacticsBoards) break;
          if (open_locally(boards, id)) continue;
          open_from_session(state, steps, boards, *session, id, entry);
        }
      }
    }

    if (steps.joined_session && !boards.empty()) {
      std::lock_guard lock(session_state.lock);
      for (const auto& board : boards) {
        if (!board->announced && !board->session_bound) continue;
        if (!session_state.boards.contains(board->board_id)) board->open->store(false);
      }
    }

    std::vector<std::size_t> closed;
    for (std::size_t index = 0; index < boards.size(); ++index) {
      if (boards[index]->open->load()) {
        if (steps.show_board) {
          steps.show_board(state, *boards[index]);
        } else if (boards[index]->show) {
          boards[index]->show();
        }
      } else {
        closed.push_back(index);
      }
    }
    if (session != nullptr) {
      for (std::size_t index : closed) {
        const TacticsBoard& board = *boards[index];
        if ((!board.announced && !board.session_bound) || !board.collab_local_tx) continue;
        // A member who neither owns the board nor leads the session closes only its own window: the board
        // stays for everyone else.
        if (board.owner_id != me && !peer::is_authority(role)) continue;
        send_or_drop(board.collab_local_tx, action::Annotation{annotation_op::Clear{board.board_id}});
        send_or_drop(board.collab_local_tx, action::TacticsMapClosed{board.board_id});
      }
    }
    for (auto it = closed.rbegin(); it != closed.rend(); ++it)
      boards.erase(boards.begin() + static_cast<std::ptrdiff_t>(*it));
  });
}

}  // namespace quillhaven::replay::session_steps
