#include "quillhaven/replay/session_steps/session_steps.hpp"

#include "quillhaven_viewmodel/tactics/naming.hpp"

#include <algorithm>

namespace quillhaven::replay::session_steps {

namespace {

using BoardList = std::vector<std::shared_ptr<TacticsBoard>>;

void wire(TacticsBoard& board, CollabSession& session, const std::shared_ptr<SessionState>& session_state) {
  board.session_message_sender = session.message_sender();
  board.session_command_sender = session.command_sender();
  board.session_state = session_state;
}

void announce(const SessionSteps& steps, TacticsBoard& board) {
  board.shared->with([&](BoardShared& shared) {
    if (!shared.map) return;
    TacticsMapOpened opened;
    opened.map_name = shared.map->name;
    opened.map_id = shared.map->map_id;
    if (shared.map->image) opened.map_png = encode_map_png(*shared.map->image);
    opened.map_value = shared.map_value;
    opened.capture_points = shared.capture_points;
    opened.board_id = board.board_id;
    opened.map_display_name = steps.map_display_name
                                  ? steps.map_display_name(shared.map->name)
                                  : quillhaven_viewmodel::tactics::map_display_name(shared.map->name);
    send_or_drop(board.session_message_sender, SessionMessage{std::move(opened)});
    send_or_drop(board.session_command_sender, SessionCommand{CapturePointSync{board.board_id, shared.capture_points}});
    if (!shared.annotations.empty()) {
      send_or_drop(board.session_message_sender, SessionMessage{AnnotationSync{board.board_id, shared.annotations}});
    }
  });
}

bool open_locally(const BoardList& boards, std::uint64_t id) {
  return std::ranges::any_of(boards, [id](const auto& board) { return board->board_id == id; });
}

void open_from_session(state::tab_state::TabState& state, SessionSteps& steps, BoardList& boards,
                       CollabSession& session, const SessionBoardEntry& entry) {
  state.seen_session_boards.insert(entry.board_id);
  std::shared_ptr<TacticsBoard> board = steps.make_board(entry.board_id, entry);
  if (!board) return;
  board->announced = true;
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
        if (board->session_message_sender) continue;
        wire(*board, *session, steps.session_state);
        if (steps.hosted_session) {
          board->announced = true;
          announce(steps, *board);
        }
      }
    }

    SessionRole role = SessionRole::Participant;
    {
      std::lock_guard lock(session_state.lock);
      role = session_state.role;
    }
    if (role != SessionRole::Participant) {
      for (const auto& board : boards) {
        if (!board->session_message_sender || board->announced) continue;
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
        std::vector<SessionBoardEntry> waiting;
        {
          std::lock_guard lock(session_state.lock);
          for (const SessionBoardEntry& entry : session_state.boards) {
            if (!open_locally(boards, entry.board_id) && !state.seen_session_boards.contains(entry.board_id)) {
              waiting.push_back(entry);
            }
          }
        }
        for (const SessionBoardEntry& entry : waiting) {
          if (boards.size() >= kMaxTacticsBoards) break;
          open_from_session(state, steps, boards, *steps.joined_session, entry);
        }
      }
      if (session != nullptr) {
        std::vector<SessionBoardEntry> requested;
        {
          std::lock_guard lock(session_state.lock);
          for (std::uint64_t id : std::exchange(session_state.boards_opened_for_everyone, {})) {
            auto entry = std::ranges::find(session_state.boards, id, &SessionBoardEntry::board_id);
            if (entry != session_state.boards.end()) requested.push_back(*entry);
          }
        }
        for (const SessionBoardEntry& entry : requested) {
          if (boards.size() >= kMaxTacticsBoards) break;
          if (open_locally(boards, entry.board_id)) continue;
          open_from_session(state, steps, boards, *session, entry);
        }
      }
    }

    if (steps.joined_session && !boards.empty()) {
      std::lock_guard lock(session_state.lock);
      for (const auto& board : boards) {
        if (!board->announced) continue;
        if (std::ranges::find(session_state.boards, board->board_id, &SessionBoardEntry::board_id) ==
            session_state.boards.end()) {
          board->open->store(false);
        }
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
        if (!board.announced || !board.session_message_sender) continue;
        send_or_drop(board.session_message_sender, SessionMessage{TacticsBoardClosedNotice{1, board.board_id}});
        send_or_drop(board.session_message_sender, SessionMessage{TacticsBoardClosed{board.board_id}});
      }
    }
    for (auto it = closed.rbegin(); it != closed.rend(); ++it)
      boards.erase(boards.begin() + static_cast<std::ptrdiff_t>(*it));
  });
}

}  // namespace quillhaven::replay::session_steps
