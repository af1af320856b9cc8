/*
 * Starts a collaboration session: prepares the shared state, builds the channels that link the
 * caller to the session, and runs the host or joiner loop on a detached thread. The caller keeps
 * one end of each channel in the returned CollabSession, while the other ends travel to the thread
 * in SessionInputs. State is reset before the thread exists, so nothing the session writes can be
 * wiped by the setup. Failures that escape the session, or a thread that can't be created, become
 * an error event, and then the task is marked finished.
 */
#include "log.hpp"
#include "tasks.hpp"

#include <thread>

namespace qh_collab_client {

namespace {

// The white space that a pasted token or a typed name may carry around it.
std::string trimmed(std::string_view text) {
  // For " abc\n", first is 1 and last is 3, so three characters are kept; text of white space
  // alone gives an empty string.
  constexpr std::string_view ascii = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(ascii);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(ascii);
  return std::string(text.substr(first, last - first + 1));
}

// Runs inside catch handlers, where a second exception would end the process, so anything thrown
// by formatting, logging or sending is swallowed.
void report_failure(const EventSender& events, const char* what) noexcept {
  try {
    peer_log().error("Collab session failed: {}", what);
    events.send(event::Error{fmt::format("Collab session failed: {}", what)});
  } catch (...) {
  }
}

// The session task: the host's or the joiner's, as the configuration says.
void run_session(SessionInputs inputs, SessionConfig config, transport::SecretKey secret_key) {
  if (auto* host = std::get_if<session_config::Host>(&config)) {
    run_host_session(std::move(inputs), std::move(*host), secret_key);
  } else {
    run_client_session(std::move(inputs), std::get<session_config::Join>(std::move(config)));
  }
}

}  // namespace

DisplayFlags host_render_options() {
  DisplayFlags flags{};
  // Indexes left out of the list, such as 8, 15 and 17 to 19, keep their initial false.
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16, 20, 21, 24, 25}) {
    flags[static_cast<std::size_t>(i)] = true;
  }
  return flags;
}

// A joiner gets a value-initialised key, which run_session does not pass on to the client session.
CollabSession start_session(std::shared_ptr<transport::CollabTransport> transport, SessionConfig config,
                            std::shared_ptr<SessionState> state) {
  // Every hosted session has a fresh key and so a new endpoint and token.
  const transport::SecretKey key =
      std::holds_alternative<session_config::Host>(config) ? transport::generate_secret_key() : transport::SecretKey{};
  return start_session_with_key(std::move(transport), std::move(config), std::move(state), key);
}

CollabSession start_session_with_key(std::shared_ptr<transport::CollabTransport> transport, SessionConfig config,
                                     std::shared_ptr<SessionState> state, transport::SecretKey secret_key) {
  RepaintCallback repaint;
  {
    // The callback is copied under the lock, so the event senders below use their own copy and
    // need not lock the state to reach it.
    std::lock_guard lock(state->lock);
    repaint = state->repaint;
  }
  auto [event_sender, events] = make_channel<SessionEvent>();
  auto [command_sender, commands] = make_channel<SessionCommand>();
  auto [frame_sender, frames] = make_channel<FrameItem>(FRAME_CHANNEL_CAPACITY);
  auto [action_sender, actions] = make_channel<SessionAction>();
  const bool hosting = std::holds_alternative<session_config::Host>(config);
  if (auto* join = std::get_if<session_config::Join>(&config)) {
    join->token = trimmed(join->token);
    join->display_name = trimmed(join->display_name);
  }
  {
    // The lock is held for the whole reset, so another thread that takes it sees either the old
    // session's values or the new ones, never a mix.
    std::lock_guard lock(state->lock);
    state->role = hosting ? PeerRole::Host : PeerRole::Peer;
    state->status = SessionStatus{hosting ? SessionStatus::Kind::Starting : SessionStatus::Kind::Connecting, {}};
    state->my_user_id = 0;
    state->host_user_id = 0;
    state->frame_source = 0;
    state->users.clear();
    state->annotations_locked = false;
    state->settings_locked = false;
    state->cursors.clear();
    state->token.reset();
  }
  // The sender and the callback are copied here, not moved, because last_word and the returned
  // session need them too.
  SessionInputs inputs{EventSender(event_sender, repaint),
                       std::move(commands),
                       std::move(frames),
                       std::move(actions),
                       state,
                       std::move(transport)};
  // Each session has a thread of its own, never one of the application's workers.
  auto task = std::make_shared<SessionTask>();
  // The last word of a session that failed outside its own handling.
  const EventSender last_word(event_sender, repaint);
  // std::thread can throw when the system refuses a thread. The caller then still gets a session,
  // with the error queued and the task already finished.
  try {
    std::thread([inputs = std::move(inputs), config = std::move(config), secret_key, task, last_word]() mutable {
      try {
        run_session(std::move(inputs), std::move(config), secret_key);
      } catch (const std::exception& e) {
        report_failure(last_word, e.what());
      } catch (...) {
        report_failure(last_word, "unknown error");
      }
      // Lets go of whatever the inputs still hold before the task reports itself finished.
      inputs = SessionInputs{};
      task->mark_finished();
    }).detach();
  } catch (const std::exception& e) {
    report_failure(last_word, e.what());
    task->mark_finished();
  }
  return CollabSession{std::move(events),
                       EventSender(std::move(event_sender), std::move(repaint)),
                       std::move(command_sender),
                       std::move(frame_sender),
                       std::move(action_sender),
                       std::move(state),
                       std::move(task)};
}

}  // namespace qh_collab_client
