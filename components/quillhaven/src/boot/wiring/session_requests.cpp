/*
 * Lets environment variables host or join a collab session without a hand on the session window.
 * The requests wrap the App's session_start step: before it they raise the same pending flags that
 * the step acts on, and after it they write out the host's token, send test marks and report
 * changes in the session state. One-time actions are remembered in flags, so the step can run
 * again and again. The loopback option works apart from this, by wrapping the session starter.
 */
#include "quillhaven/boot/wiring/session_requests.hpp"

#include "quillhaven/app/shell/app.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_core/replace_file.hpp"
#include "qh_collab_client/peer/session_state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::boot::wiring {

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one mean the same: the option is off.
std::optional<fs::path> path_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

// The file's whole content once it exists and holds something.
std::optional<std::string> read_ready_file(const fs::path& path) {
  std::error_code error;
  // On failure file_size gives the largest possible number, not zero, so the error has to be
  // tested after it.
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) == 0 || error) return std::nullopt;
  auto content = krev_core::read_file_text(path);
  if (!content) return std::nullopt;
  return std::move(*content);
}

// The session window's own order: the warning first unless it was switched off, then the start.
void raise_request(state::tab_state::TabState& state, bool& pending) {
  // `pending` is the host's or the join's flag in `state`, so one function serves both kinds of
  // request.
  pending = true;
  bool suppressed = false;
  {
    // The guard covers just the read of the setting and is released before the state is changed.
    auto read = state.settings->read();
    suppressed = state.settings->value().settings.suppress_p2p_ip_warning;
  }
  if (!suppressed) state.show_network_warning = true;
}

// Hosted sessions listen on the loopback address only; everything else is the program's own starter.
class LoopbackOnlyStarter final : public replay::session_steps::SessionStarter {
 public:
  explicit LoopbackOnlyStarter(std::shared_ptr<SessionStarter> starter) : starter_(std::move(starter)) {}
  std::shared_ptr<replay::session_steps::CollabSession> start(
      qh_collab_client::SessionConfig config, std::shared_ptr<replay::session_steps::SessionState> state) override {
    // A join configuration has no Host part and goes through unchanged.
    if (auto* host = std::get_if<qh_collab_client::session_config::Host>(&config)) host->loopback_only = true;
    return starter_->start(std::move(config), std::move(state));
  }

 private:
  std::shared_ptr<SessionStarter> starter_;
};

}  // namespace

SessionRequestOptions session_requests_from_environment() {
  SessionRequestOptions options;
  options.host_token_file = path_variable(kHostTokenFileVariable);
  options.join_token_file = path_variable(kJoinTokenFileVariable);
  options.marks_file = path_variable(kMarksFileVariable);
  const char* loopback = std::getenv(kLoopbackOnlyVariable);
  // Exactly "1" switches it on; "true" or "01" leaves it off.
  options.loopback_only = loopback != nullptr && std::string_view(loopback) == "1";
  return options;
}

SessionRequests::SessionRequests(SessionRequestOptions options, std::function<void(const std::string&)> report)
    : options_(std::move(options)), report_(std::move(report)) {
  // With a default in place, the other methods can call report_ without testing it.
  if (!report_) {
    report_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  }
}

// The host request goes out on the first call. The join request is tried again on each call until
// its file has content, so that file may appear long after the program has started.
void SessionRequests::before_start(state::tab_state::TabState& state) {
  if (options_.host_token_file && !host_raised_) {
    host_raised_ = true;
    raise_request(state, state.host_pending);
  }
  if (options_.join_token_file && !join_raised_) {
    if (auto token = read_ready_file(*options_.join_token_file)) {
      join_raised_ = true;
      state.join_token_text = std::move(*token);
      raise_request(state, state.join_pending);
    }
  }
}

// Runs after the session step, since the hosted or joined session it looks for may have been
// created in that same pass.
void SessionRequests::after_start(replay::session_steps::SessionSteps& steps) {
  if (options_.host_token_file && !token_written_ && steps.hosted_session) write_token(steps);
  if (options_.marks_file && !marks_sent_) send_marks(steps);
  report_state(steps);
}

void SessionRequests::write_token(replay::session_steps::SessionSteps& steps) {
  std::optional<std::string> token;
  {
    std::lock_guard lock(steps.session_state->lock);
    token = steps.session_state->token;
  }
  // The session may be there before its token is. Returning with the flag still unset makes the
  // next call look again. Once a token is there the flag is set before the write, so a failed
  // write is reported once and not repeated.
  if (!token) return;
  token_written_ = true;
  // Owner-only from its first byte: the temporary sibling is made so and renamed over the file.
  if (auto written = krev_core::replace_file(*options_.host_token_file, *token); !written) {
    report_("session requests: the join token was not written: " + written.error().to_string());
  }
}

void SessionRequests::send_marks(replay::session_steps::SessionSteps& steps) {
  // A hosted session goes before a joined one when both exist.
  const auto& session = steps.hosted_session ? steps.hosted_session : steps.joined_session;
  std::error_code error;
  // Only the existence of the marks file counts as the signal; its content is not read.
  if (!session || !fs::exists(*options_.marks_file, error)) return;
  marks_sent_ = true;
  // The user id becomes the upper half of the annotation id below: user 2 and a random draw of 5
  // give 2 * 4294967296 + 5 = 8589934597.
  std::uint64_t me = 0;
  {
    std::lock_guard lock(steps.session_state->lock);
    me = steps.session_state->my_user_id;
  }
  namespace peer = qh_collab_client;
  // Apart from every other member's: an annotation of the same id would replace theirs.
  const std::uint64_t id = std::random_device{}() | (std::uint64_t{me} << 32U);
  const qh_collab_protocol::protocol::annotation::Circle circle{
      {384.0F, 384.0F}, 96.0F, {255, 200, 0, 255}, 3.0F, false};
  // The results are dropped, and marks_sent_ is already set, so neither message is tried a second
  // time.
  static_cast<void>(session->actions.try_send(peer::action::Ping{{384.0F, 384.0F}}));
  static_cast<void>(
      session->actions.try_send(peer::action::Annotation{peer::annotation_op::Set{std::nullopt, circle, id, me}}));
}

// Reports changes since the last call, not the whole state. The lines are gathered under the
// session's lock and handed over after its release, so the report callback, which may be slow or
// take locks itself, does not hold up the session.
void SessionRequests::report_state(replay::session_steps::SessionSteps& steps) {
  std::vector<std::string> lines;
  {
    auto& state = *steps.session_state;
    std::lock_guard lock(state.lock);
    // Just the number is compared: one member leaving and another joining between two calls gives
    // no line.
    if (state.users.size() != members_seen_) {
      members_seen_ = state.users.size();
      lines.push_back(fmt::format("session state: {} member(s)", members_seen_));
    }
    if (state.replay_annotations_revision != annotations_revision_) {
      annotations_revision_ = state.replay_annotations_revision;
      const std::size_t count = state.replay_annotations ? state.replay_annotations->ids.size() : 0;
      lines.push_back(fmt::format("session state: {} replay annotation(s)", count));
    }
    for (const auto& [id, board] : state.boards) {
      auto seen = std::make_tuple(board.map_name, board.cap_points.size(), board.annotations.ids.size());
      // A board seen for the first time gets an empty entry here, so it is reported as soon as it
      // has a name, a capture point or an annotation.
      auto& last = boards_seen_[id];
      if (last == seen) continue;
      last = seen;
      lines.push_back(fmt::format("session state: board {} with {} capture point(s) and {} annotation(s)",
                                  board.map_name, board.cap_points.size(), board.annotations.ids.size()));
    }
    // Closed boards are forgotten; one that comes back under the same id is reported afresh.
    std::erase_if(boards_seen_, [&](const auto& entry) { return !state.boards.contains(entry.first); });
    for (const auto& ping : state.pings) {
      // The time of the last ping handled is the mark: pings at or before it are old. The user's
      // own pings move the mark too, though they are not reported.
      if (last_ping_ && ping.created_at <= *last_ping_) continue;
      last_ping_ = ping.created_at;
      if (ping.user_id == state.my_user_id) continue;
      // A sender who is not in the member list is named by number, as in "user 7".
      const auto user = std::ranges::find(state.users, ping.user_id, &qh_collab_client::SessionUser::user_id);
      lines.push_back(fmt::format("session state: ping from {}",
                                  user != state.users.end() ? user->name : fmt::format("user {}", ping.user_id)));
    }
  }
  for (const std::string& line : lines) report_(line);
}

void install_session_requests(app::shell::App& app, std::shared_ptr<replay::session_steps::SessionSteps> steps,
                              SessionRequestOptions options) {
  // Done before the early return, so that the loopback limit does not hang on the other options.
  if (options.loopback_only && steps->starter) steps->starter = std::make_shared<LoopbackOnlyStarter>(steps->starter);
  if (!options.any()) return;
  auto requests = std::make_shared<SessionRequests>(std::move(options));
  app.steps.session_start = [requests, steps = std::move(steps),
                             start = std::move(app.steps.session_start)](app::shell::App& a) {
    // The order lets the wrapped step act on a new request in the same pass, and after_start then
    // sees the outcome.
    requests->before_start(*a.state);
    if (start) start(a);
    requests->after_start(*steps);
  };
}

}  // namespace quillhaven::boot::wiring
