/*
 * Connects the replay workspace tab to the application: it completes the default ports with file
 * questions, the listing view, the parser queue and the tactics board functions, then registers
 * the function that draws each workspace body. The ports and the tab state are shared pointers
 * held by that function, so they live as long as the registration does. The application itself is
 * captured by reference and must outlive all of them.
 */
#include "quillhaven/ui/inspector/replay_tab/install.hpp"

#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven/app/palette_actions/palette_actions.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"

#include <mutex>
#include <random>
#include <utility>

namespace quillhaven::ui::inspector::replay_tab {

namespace {

// Translates a panel's file question into the application's own pick request. The answer may come
// in a later frame, so the callback is moved into the request and nothing here waits for it.
replay::timeline_view::AskFile picker_questions(app::shell::App& app) {
  return [&app](replay::timeline_view::FileRequest request, replay::timeline_view::FileChosen chosen) {
    // Checked at each question and not at installation, so a picker that is set later is still
    // found.
    if (!app.menu_ports.pick) {
      app.report_not_available("choosing a file");
      return;
    }
    using Kind = replay::timeline_view::FileRequest::Kind;
    const bool save = request.kind == Kind::SaveFile;
    // A replay to open is looked for among the replays; a save goes where the last one went.
    app::shell::PickRequest pick(
        save ? app::shell::PickRequest::Kind::SaveFile : app::shell::PickRequest::Kind::OpenFile, request.filter_name,
        request.extension, {}, request.proposed_name,
        save ? std::filesystem::path() : app::palette_actions::replay_folder(*app.state));
    app.menu_ports.pick(std::move(pick),
                        [chosen = std::move(chosen)](app::shell::App&, const std::filesystem::path& path) {
                          if (chosen) chosen(path);
                        });
  };
}

CollabPort collab_port(const std::shared_ptr<replay::session_steps::SessionSteps>& steps) {
  CollabPort collab;
  // Without session steps every function in the result stays empty, which callers can test for.
  if (!steps) return collab;
  // The lambdas share ownership of the steps, so the steps stay alive as long as the port is in
  // use.
  collab.session_highlighted = [steps] { return steps->hosted_session != nullptr || steps->joined_session != nullptr; };
  // Boards are made by the session steps' factory; without one this build has no tactics boards.
  if (!steps->make_board) return collab;
  collab.board_count = [steps] { return steps->tactics_boards->with([](auto& boards) { return boards.size(); }); };
  collab.open_board = [steps](state::tab_state::TabState&) {
    // One generator per thread, seeded once; a new board takes the next 64-bit number as its id.
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::uint64_t board_id = random();
    auto board = steps->make_board(board_id, replay::session_steps::SharedBoard{});
    // The factory may decline, and then no board is added.
    if (!board) return;
    // A hosted session comes before a joined one. Without either, the board keeps the factory's
    // values and is not tied to any session.
    const auto session = steps->hosted_session ? steps->hosted_session : steps->joined_session;
    if (session) {
      {
        // User id and role are read under one lock, so the owner and the binding belong to the
        // same moment of the session. The lock is released before the board list is entered.
        std::lock_guard lock(steps->session_state->lock);
        board->owner_id = steps->session_state->my_user_id;
        // A member's own board joins the session only for the host and co-hosts.
        board->session_bound = replay::session_steps::peer::is_authority(steps->session_state->role);
      }
      board->collab_local_tx = session->actions;
      board->session_command_tx = session->commands;
      board->session = steps->session_state;
    }
    steps->tactics_boards->with([&](auto& boards) { boards.push_back(std::move(board)); });
  };
  return collab;
}

}  // namespace

// Returns the same ports object that the tab bodies read, so a port set on it afterwards takes
// effect at the next draw.
std::shared_ptr<ReplayTabPorts> install_replay_tab(app::shell::App& app,
                                                   std::shared_ptr<replay::session_steps::SessionSteps> session,
                                                   listing::ListingViewPorts listing_ports) {
  auto ports = std::make_shared<ReplayTabPorts>(default_ports(*app.state));
  ports->ask_file = picker_questions(app);
  ports->listing_view = [&app, listing = std::move(listing_ports)](state::tab_state::TabState& state, WorkspaceId id) {
    listing::replay_listing_view(state, *app.gui_memory, id, listing);
  };
  // Reports false when there is no parser queue or the message could not be sent, and the caller
  // then does not mark the file as queued. The second argument is not used here.
  ports->requeue_file = [state = app.state.get()](const std::filesystem::path& path, std::uint8_t) {
    if (!state->parser_sender) return false;
    return state->parser_sender
        ->send(state::tab_state::ParserMessage{state::tab_state::ParserMessage::ReplayModified{path}})
        .has_value();
  };
  ports->collab = collab_port(session);
  // One state for all workspaces: listing widths are told apart by panel id inside it, while the
  // controls window and its frame check are common to all.
  auto tabs = std::make_shared<ReplayTabState>();
  app.main_tabs.bodies.replay_workspace = [&app, ports, tabs](app::main_tabs::AppTabViewer& viewer, WorkspaceId id) {
    build_replay_parser_tab(viewer.state, *tabs, *app.gui_memory, *ports, id);
  };
  return ports;
}

}  // namespace quillhaven::ui::inspector::replay_tab
