#pragma once
// Starts a collaboration session from the environment, through the frame's own host and join requests (the
// network warning included), as the session window does from a person's choice: for journeys that run two
// programs on one machine. Off unless one of these variables is set; each is read once at start:
//   QUILLHAVEN_SESSION_HOST_TOKEN_FILE  host at start; once online, the join token goes to this file
//                                       (owner-only, replaced in one step)
//   QUILLHAVEN_SESSION_JOIN_TOKEN_FILE  join with this file's content once it exists
//   QUILLHAVEN_SESSION_LOOPBACK_ONLY    "1": a hosted session listens on 127.0.0.1 only
//   QUILLHAVEN_SESSION_MARKS_FILE       once this file exists, put one ping and one annotation of the replay
//                                       into the session (the map's annotation tools are not there yet)
// While one is set, what the session state holds of its members, pings and replay annotations goes to standard
// error as it changes, one "session state: ..." line each; the token never does.

#include "quillhaven/replay/session_steps/session_steps.hpp"

#include "qh_collab_client/transport/clock.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::boot::wiring {

inline constexpr const char* kHostTokenFileVariable = "QUILLHAVEN_SESSION_HOST_TOKEN_FILE";
inline constexpr const char* kJoinTokenFileVariable = "QUILLHAVEN_SESSION_JOIN_TOKEN_FILE";
inline constexpr const char* kLoopbackOnlyVariable = "QUILLHAVEN_SESSION_LOOPBACK_ONLY";
inline constexpr const char* kMarksFileVariable = "QUILLHAVEN_SESSION_MARKS_FILE";

struct SessionRequestOptions {
  std::optional<std::filesystem::path> host_token_file{};
  std::optional<std::filesystem::path> join_token_file{};
  std::optional<std::filesystem::path> marks_file{};
  bool loopback_only = false;

  bool any() const { return host_token_file || join_token_file || marks_file; }
};

// The variables above, as they are now.
SessionRequestOptions session_requests_from_environment();

// What the requests keep between frames.
class SessionRequests {
 public:
  explicit SessionRequests(SessionRequestOptions options, std::function<void(const std::string&)> report = {});

  // Before the frame's session start: raises the host request at the first frame, the join request once the
  // token file is there.
  void before_start(state::tab_state::TabState& state);
  // After it: writes the token once known, sends the marks once asked, and reports the session state.
  void after_start(replay::session_steps::SessionSteps& steps);

 private:
  void write_token(replay::session_steps::SessionSteps& steps);
  void send_marks(replay::session_steps::SessionSteps& steps);
  void report_state(replay::session_steps::SessionSteps& steps);

  SessionRequestOptions options_;
  std::function<void(const std::string&)> report_;
  bool host_raised_ = false;
  bool join_raised_ = false;
  bool token_written_ = false;
  bool marks_sent_ = false;
  std::size_t members_seen_ = 0;
  std::uint64_t annotations_revision_ = 0;
  std::optional<qh_collab_client::transport::TimePoint> last_ping_;
  // Per shared board: its map, capture points and annotations as last reported.
  std::map<std::uint64_t, std::tuple<std::string, std::size_t, std::size_t>> boards_seen_;
};

// Runs the requests around the frame's session start; nothing when no variable is set.
void install_session_requests(app::shell::App& app, std::shared_ptr<replay::session_steps::SessionSteps> steps,
                              SessionRequestOptions options);

}  // namespace quillhaven::boot::wiring
