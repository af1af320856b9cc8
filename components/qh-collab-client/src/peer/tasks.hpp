#pragma once
// The session threads behind start_session, and the pieces of them that tests drive one by one.

#include "qh_collab_client/peer/session.hpp"
#include "qh_collab_client/transport/transport.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace qh_collab_client {

// Which of a loop's three ready sources to serve: the first ready one from a random start, so that a busy
// source cannot starve the others. 3 when none is ready.
inline std::size_t pick_ready(const std::array<bool, 3>& ready) {
  const auto start = static_cast<std::size_t>(random() % 3);
  for (std::size_t i = 0; i < 3; ++i) {
    if (ready[(start + i) % 3]) return (start + i) % 3;
  }
  return 3;
}

struct SessionInputs {
  EventSender events;
  Receiver<SessionCommand> commands;
  Receiver<FrameItem> frames;
  Receiver<SessionAction> actions;
  std::shared_ptr<SessionState> state;
  std::shared_ptr<transport::CollabTransport> transport;
};

// `secret_key` is the host endpoint's key for this session only; it is never stored.
void run_host_session(SessionInputs inputs, session_config::Host config, transport::SecretKey secret_key);
void run_client_session(SessionInputs inputs, session_config::Join config);

// start_session with the hosted endpoint's key given, so that tests can give the transport's faults to it.
[[nodiscard]] CollabSession start_session_with_key(std::shared_ptr<transport::CollabTransport> transport,
                                                   SessionConfig config, std::shared_ptr<SessionState> state,
                                                   transport::SecretKey secret_key);

// The most recent encoded frame, for newcomers.
struct LastFrameHolder {
  std::mutex lock;
  SharedBytes frame;
};

// What the host's command pass works on.
struct HostContext {
  PeerRegistry& peers;
  SessionState& state;
  const EventSender& events;
  const DisplayFlags& render_options;
  transport::Clock& clock;
  bool stop = false;
  // The host's own boards refused for want of a place, each told once until it is closed.
  std::set<std::uint64_t> unshared_boards{};
};
void apply_host_command(HostContext& host, SessionCommand command);
void apply_host_action(HostContext& host, SessionAction action);

// The message that announces a board opened here, its owner given.
inline proto::TacticsMapOpened opened_board_message(action::TacticsMapOpened&& a, std::uint64_t owner) {
  return proto::TacticsMapOpened{.board_id = a.board_id,
                                 .owner_id = owner,
                                 .map_name = std::move(a.map_name),
                                 .display_name = std::move(a.display_name),
                                 .map_id = a.map_id,
                                 .map_image_png = std::move(a.map_image_png),
                                 .space_size = a.space_size};
}

}  // namespace qh_collab_client
