#pragma once
// The Session popover of the toolbar: the display name, hosting a session, joining one with a pasted token
// and, while a session runs, its rows (token, members, permissions, shared windows). Starting a session is
// only asked for here, through the working state's request flags; the frame's session steps start it.
// Every decision is a function of its own so that it runs headless; the draw functions only lay out.

#include "quillhaven/collab/joined_session/collab_client.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::inspector::replay_tab {

using replay::session_steps::CollabSession;
using replay::session_steps::SessionState;
using replay::session_steps::SessionSteps;
using replay::session_steps::SessionUser;
using SessionStatus = qh_collab_client::SessionStatus;

// Where the web client lives; the link adds the token as its fragment.
inline constexpr std::string_view kDefaultWebClientBase = "https://quillhaven-app.github.io";
inline constexpr std::string_view kWebClientPath = "/quillhaven/tactics/";
inline constexpr float kTokenFieldWidth = 160.0F;
inline constexpr float kSessionWindowMinWidth = 260.0F;

// What the popover keeps between frames.
struct SessionWindowMemory {
  bool collab_display_name_error = false;  // set on a refused host or join, cleared when the name is edited
  bool collab_token_visible = false;       // the join token shows in clear; outlives the session
};

// The system clipboard. `read` gives none when it cannot be opened or holds no text.
struct SessionClipboard {
  std::function<std::optional<std::string>()> read;
  std::function<void(const std::string& text)> write;
};

// Everything the popover reaches, for one frame.
struct SessionWindowContext {
  state::tab_state::TabState& state;
  SessionSteps& steps;
  collab::joined_session::CollabClientSteps& client;
  util::ui_channel::GuiHandle gui;
  SessionWindowMemory& memory;
  SessionClipboard clipboard;
  std::string web_client_base = std::string(kDefaultWebClientBase);
};

enum class SessionView : std::uint8_t { Starting, Host, Client, Idle };

// The hosted session's status when one is there; none without a hosted session.
// What the host's window says of how joiners reach it: a line, and what to do when the internet cannot.
struct ReachabilityText {
  std::string line;
  std::string reason;  // why no port was mapped; empty when one was (or none was asked for)
  std::string advice;  // empty when nothing needs doing
  bool from_internet = false;
};
[[nodiscard]] ReachabilityText reachability_text(const qh_collab_client::transport::Reachability& reach);

[[nodiscard]] std::optional<SessionStatus> hosted_status(const SessionSteps& steps);
// A hosted session counts while it starts or runs.
[[nodiscard]] bool is_hosting(const std::optional<SessionStatus>& status);
[[nodiscard]] SessionView choose_session_view(const std::optional<SessionStatus>& hosted, bool client);

// "Start Session": the trimmed display name must not be empty; then the host request (and the network
// warning unless it is switched off).
void start_session_pressed(state::tab_state::TabState& state, SessionWindowMemory& memory);
// "Paste token & join" with the clipboard's text: clipboard, display name and token are checked in this
// order; only a token that parses is stored (trimmed) and raises the join request.
void paste_and_join_pressed(state::tab_state::TabState& state, SessionWindowMemory& memory,
                            const std::optional<std::string>& clipboard);

// Writes both permission flags into the session state and sends them to the hosted session.
void write_permissions(SessionSteps& steps, bool annotations_locked, bool settings_locked);
void reset_client_overrides(SessionSteps& steps);
// Cancel and Stop: tells the hosted session to end, cuts the renderer windows loose, drops the handle and
// resets the members, cursors, shared replays, token and status. Ids, role, permissions and boards stay.
void end_hosted_session(SessionSteps& steps);
// Leave: tells the joined session to end and drops the handle; the session clears its state itself.
void leave_session(SessionSteps& steps);
// Sends the promotion; the confirmation toast follows only a send that the session took. False otherwise.
bool promote_to_cohost(state::tab_state::TabState& state, const SessionSteps& steps, const SessionUser& user);

[[nodiscard]] std::string web_link(std::string_view base, std::string_view token);
// The members other than the local one.
[[nodiscard]] std::size_t connected_count(const std::vector<SessionUser>& users, std::uint64_t own_user_id);
[[nodiscard]] std::string connected_count_text(std::size_t count);

// One tactics board that the session shares.
struct SharedBoardEntry {
  std::uint64_t board_id = 0;
  std::uint64_t owner_id = 0;
  std::string title;
};
[[nodiscard]] std::string shared_board_title(const replay::session_steps::SharedBoard& board);
// In the board table's order; the caller holds the state's lock.
[[nodiscard]] std::vector<SharedBoardEntry> collect_shared_boards(const SessionState& session);
// The first member with that id's name, else "unknown".
[[nodiscard]] std::string owner_name(const std::vector<SessionUser>& users, std::uint64_t owner_id);
// The map glyph, the title cut to 39 bytes past 40, and the owner in brackets.
[[nodiscard]] std::string shared_board_row_text(std::string_view title, std::string_view owner);

enum class BoardOpening : std::uint8_t { Opened, NoGameData, TooManyBoards, NotAvailable };
// "Open": a local board for the shared one, joined to `session` when there is one.
BoardOpening open_shared_board(SessionSteps& steps, const SharedBoardEntry& entry, const CollabSession* session);
// The session to hand on to the board rows: the hosted one, else the joined one.
[[nodiscard]] const CollabSession* board_session(const SessionSteps& steps);

// The popover's content, once per frame while it is open.
void collab_session_window(SessionWindowContext& context);

}  // namespace quillhaven::ui::inspector::replay_tab
