#pragma once
// The session threads behind start_session, and the pieces of them that tests drive one by one.

#include "qh_collab_client/peer/session.hpp"
#include "qh_collab_client/transport/transport.hpp"

#include <atomic>
#include <memory>
#include <string>

namespace qh_collab_client {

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
};
void apply_host_command(HostContext& host, SessionCommand command);
void apply_host_action(HostContext& host, SessionAction action);

}  // namespace qh_collab_client
