// The Session popover's decisions and button actions, apart from any drawing.
#include "quillhaven/collab/joined_session/shared_window_row.hpp"
#include "quillhaven/ui/inspector/replay_tab/session_window.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/unicode.hpp"
#include "qh_collab_protocol/protocol/token.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace quillhaven::ui::inspector::replay_tab {

namespace {

using replay::session_steps::RendererShared;
using replay::session_steps::RendererWindow;
using replay::session_steps::SessionCommand;
using replay::session_steps::TacticsBoard;
using state::tab_state::Toast;
namespace command = replay::session_steps::command;

// The two adjacent literals are not needed here because the glyph stands alone. It is spelled as
// raw UTF-8 bytes, so the row text can append it without a conversion.
constexpr std::string_view kMapGlyph = "\xee\x8c\x9a";  // U+E31A, folded map

// The toast list is changed inside with(), which hands the callback the vector. The text is taken
// by value and moved in, so callers build a fresh string or pass a copy.
void add_toast(state::tab_state::TabState& state, Toast::Level level, std::string text) {
  state.toasts->with([&](std::vector<Toast>& toasts) { toasts.push_back(Toast::make(level, std::move(text))); });
}

std::string stored_display_name(state::tab_state::TabState& state) {
  // The guard must live until the return value is built. The string is copied out while `read`
  // still exists, so the caller holds its own copy and no guard.
  auto read = state.settings->read();
  return state.settings->value().settings.collab_display_name;
}

bool warning_suppressed(state::tab_state::TabState& state) {
  auto read = state.settings->read();
  return state.settings->value().settings.suppress_p2p_ip_warning;
}

// Raises the caller's pending flag and, unless the user has suppressed the warning, asks for the
// network warning as well. The flag is set in both cases, so whoever acts on it has to look at
// show_network_warning too.
void raise_request(state::tab_state::TabState& state, bool& request) {
  request = true;
  if (!warning_suppressed(state)) state.show_network_warning = true;
}

// Returns true when the action must stop. A name made up of nothing but whitespace counts as
// missing, because the test runs on the trimmed text. The error flag set here turns the name field
// in idle_view to the error colour until the user edits it.
bool name_refused(state::tab_state::TabState& state, SessionWindowMemory& memory) {
  if (!krev_core::trim_unicode(stored_display_name(state)).empty()) return false;
  memory.collab_display_name_error = true;
  add_toast(state, Toast::Level::Error, std::string(quillhaven_i18n::text("ui.collab.enter_display_name")));
  return true;
}

// Wraps any command type in a SessionCommand and tries to queue it. A null session, an unset
// command channel or a refused send all give false, so callers may pass the raw pointer of a
// session that has already been reset. True means queued, not carried out.
template <class C>
bool send(const CollabSession* session, C value) {
  return session != nullptr && session->commands && session->commands.try_send(SessionCommand{std::move(value)});
}

}  // namespace

// Gives no value when nothing is hosted or there is no shared state. Otherwise the status is
// copied under the lock, so the caller can go on using it after the lock is released.
std::optional<SessionStatus> hosted_status(const SessionSteps& steps) {
  if (!steps.hosted_session || !steps.session_state) return std::nullopt;
  std::lock_guard lock(steps.session_state->lock);
  return steps.session_state->status;
}

// Starting and Active count as hosting. A hosted session object in any other status does not, and
// neither does a missing status.
bool is_hosting(const std::optional<SessionStatus>& status) {
  return status && (status->kind == SessionStatus::Kind::Starting || status->kind == SessionStatus::Kind::Active);
}

// Hosting wins over being a client: an Active hosted status with `client` true gives Host. If the
// hosted status is neither Starting nor Active, the choice falls to `client`, so the result is
// Client or Idle.
SessionView choose_session_view(const std::optional<SessionStatus>& hosted, bool client) {
  if (is_hosting(hosted))
    return hosted->kind == SessionStatus::Kind::Starting ? SessionView::Starting : SessionView::Host;
  return client ? SessionView::Client : SessionView::Idle;
}

// Nothing is started here. The press ends with host_pending raised, and a missing display name
// stops it before that.
void start_session_pressed(state::tab_state::TabState& state, SessionWindowMemory& memory) {
  if (name_refused(state, memory)) return;
  raise_request(state, state.host_pending);
}

void paste_and_join_pressed(state::tab_state::TabState& state, SessionWindowMemory& memory,
                            const std::optional<std::string>& clipboard) {
  // No value means that no clipboard text could be had, and the press is dropped without a toast.
  // Text that is present but blank is reported below instead.
  if (!clipboard) return;
  const std::string token(krev_core::trim_unicode(*clipboard));
  if (token.empty()) {
    add_toast(state, Toast::Level::Error, std::string(quillhaven_i18n::text("ui.collab.clipboard_empty")));
    return;
  }
  // The name is checked before the token is parsed, so a user who lacks both is told about the
  // name first and sees a single toast for the press.
  if (name_refused(state, memory)) return;
  // The user is told in words; the parser's reason (never the token) goes to the log.
  const auto parsed = qh_collab_protocol::protocol::SessionToken::parse(token);
  if (!parsed) {
    krev_core::logging::get("quillhaven::ui::collab")->warn("Pasted session token refused: {}", parsed.error().to_string());
    add_toast(state, Toast::Level::Error, std::string(quillhaven_i18n::text("ui.collab.invalid_token")));
    return;
  }
  // The token is stored before the request is raised, so that join_pending is not seen with an
  // older text. Every refusal above returns before this point and leaves the earlier text as it
  // was.
  state.join_token_text = token;
  raise_request(state, state.join_pending);
}

// Stores both flags in the shared state and then sends both to the session, even if just one
// changed. The inner block releases the lock before the command is queued. steps.session_state
// must not be null here.
void write_permissions(SessionSteps& steps, bool annotations_locked, bool settings_locked) {
  {
    std::lock_guard lock(steps.session_state->lock);
    steps.session_state->annotations_locked = annotations_locked;
    steps.session_state->settings_locked = settings_locked;
  }
  static_cast<void>(send(steps.hosted_session.get(), command::SetPermissions{annotations_locked, settings_locked}));
}

// The result is dropped on purpose: with no hosted session, send returns false and the press has
// no effect.
void reset_client_overrides(SessionSteps& steps) {
  static_cast<void>(send(steps.hosted_session.get(), command::ResetClientOverrides{}));
}

// Serves both Cancel while starting and Stop while active. The shared SessionState object is kept
// and emptied in place, because other holders, such as boards bound to the session, share the same
// pointer.
void end_hosted_session(SessionSteps& steps) {
  // Leave has to go out before the reset below, since send needs the session's command channel.
  static_cast<void>(send(steps.hosted_session.get(), command::Leave{}));
  replay::session_steps::detach_session_windows(steps);
  steps.hosted_session.reset();
  steps.shared_asset_bundle.reset();
  // The lock is taken after the session and its windows have been let go, and it covers the
  // clearing of the fields as one step. A reader that locks the state sees them either all filled
  // or all cleared.
  std::lock_guard lock(steps.session_state->lock);
  SessionState& session = *steps.session_state;
  session.status = {};
  session.users.clear();
  session.cursors.clear();
  session.open_replays.clear();
  session.token.reset();
}

// The command is queued before the pointer is dropped; after the reset there would be no channel
// to send it through.
void leave_session(SessionSteps& steps) {
  static_cast<void>(send(steps.joined_session.get(), command::Leave{}));
  steps.joined_session.reset();
}

// The toast depends on the command being queued. If send fails, the user sees no message and the
// caller gets false.
bool promote_to_cohost(state::tab_state::TabState& state, const SessionSteps& steps, const SessionUser& user) {
  if (!send(steps.hosted_session.get(), command::PromoteToCoHost{user.user_id})) return false;
  add_toast(
      state, Toast::Level::Info,
      quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.collab.promoted_cohost"), {{"name", user.name}}));
  return true;
}

// Trailing slashes are stripped first, however many there are: base "b//" with token "t" becomes
// "b", then kWebClientPath, then "#t". An empty base ends the loop at once. The token sits in the
// fragment, which browsers do not send to the server when they load the page.
std::string web_link(std::string_view base, std::string_view token) {
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string link(base);
  link += kWebClientPath;
  link += '#';
  link += token;
  return link;
}

// Counts everyone but the local user: ids 1, 2 and 3 with own id 1 give 2. If the own id is not in
// the list, every entry counts.
std::size_t connected_count(const std::vector<SessionUser>& users, std::uint64_t own_user_id) {
  return static_cast<std::size_t>(
      std::ranges::count_if(users, [own_user_id](const SessionUser& user) { return user.user_id != own_user_id; }));
}

std::string connected_count_text(std::size_t count) {
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.collab.connected_count"),
                                            {{"count", std::to_string(count)}});
}

// Takes the first text that is not empty, in the order title, display name, map name. The last two
// follow a fixed prefix and an em dash written as UTF-8 bytes; with all three empty the prefix
// stands alone.
std::string shared_board_title(const replay::session_steps::SharedBoard& board) {
  if (!board.title.empty()) return board.title;
  if (!board.display_name.empty()) return "Tactics Board \xe2\x80\x94 " + board.display_name;
  if (!board.map_name.empty()) return "Tactics Board \xe2\x80\x94 " + board.map_name;
  return "Tactics Board";
}

// Reads session.boards without locking, so the caller must hold session.lock. The entries are
// copies with finished titles, which lets the caller release the lock before drawing them.
std::vector<SharedBoardEntry> collect_shared_boards(const SessionState& session) {
  std::vector<SharedBoardEntry> entries;
  entries.reserve(session.boards.size());
  for (const auto& [id, board] : session.boards) entries.push_back({id, board.owner_id, shared_board_title(board)});
  return entries;
}

// An owner who is not in the user list, for example one who has left, is shown as "unknown"
// instead of failing.
std::string owner_name(const std::vector<SessionUser>& users, std::uint64_t owner_id) {
  const auto it = std::ranges::find_if(users, [owner_id](const SessionUser& user) { return user.user_id == owner_id; });
  return it == users.end() ? std::string("unknown") : it->name;
}

// Builds the glyph, a space, the title as shared_window_title returns it, and the owner in
// brackets. The title and owner come from peers, so the result must be drawn as unformatted text.
std::string shared_board_row_text(std::string_view title, std::string_view owner) {
  std::string text(kMapGlyph);
  text += ' ';
  text += collab::joined_session::shared_window_title(title);
  text += " (";
  text += owner;
  text += ')';
  return text;
}

// The hosted session is preferred when both exist, and the result is null when neither does. The
// pointer does not own the session: it is valid only while `steps` still holds it, so fetch it
// anew after anything that may end or leave a session.
const CollabSession* board_session(const SessionSteps& steps) {
  if (steps.hosted_session) return steps.hosted_session.get();
  return steps.joined_session.get();
}

// The refusals are tested before anything is created, so each early return leaves the board list
// unchanged. A null `session` is allowed and yields a board that is not bound to any session.
BoardOpening open_shared_board(SessionSteps& steps, const SharedBoardEntry& entry, const CollabSession* session) {
  if (!steps.make_board) return BoardOpening::NotAvailable;
  if (!steps.has_current_build_data || !steps.has_current_build_data()) return BoardOpening::NoGameData;
  const std::size_t open = steps.tactics_boards->with([](auto& boards) { return boards.size(); });
  // The limit is inclusive of the boards already open: with kMaxTacticsBoards open, one more is
  // refused.
  if (open >= replay::session_steps::kMaxTacticsBoards) return BoardOpening::TooManyBoards;
  replay::session_steps::SharedBoard info;
  {
    // The board is copied under the lock, so make_board runs without it. A board that has gone
    // from the session since the entry was collected leaves `info` at its defaults, apart from the
    // owner id set below.
    std::lock_guard lock(steps.session_state->lock);
    if (auto it = steps.session_state->boards.find(entry.board_id); it != steps.session_state->boards.end()) {
      info = it->second;
    }
  }
  info.owner_id = entry.owner_id;
  std::shared_ptr<TacticsBoard> board = steps.make_board(entry.board_id, info);
  if (!board) return BoardOpening::NotAvailable;
  if (session != nullptr) {
    // Made from the session's entry: it has nothing of its own to announce.
    board->session_bound = true;
    board->announced = true;
    // The board gets its own copies of the channels and shares the session state, so it does not
    // need the CollabSession pointer afterwards.
    board->session_command_tx = session->commands;
    board->collab_local_tx = session->actions;
    board->session = steps.session_state;
  }
  // The board is bound before it enters the list, so code that walks the list does not meet it
  // half set up.
  steps.tactics_boards->with([&](auto& boards) { boards.push_back(std::move(board)); });
  return BoardOpening::Opened;
}

}  // namespace quillhaven::ui::inspector::replay_tab
