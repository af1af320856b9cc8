#include "quillhaven/boot/wiring/session_starter.hpp"

#include "quillhaven/replay/session_steps/session_steps.hpp"

#include "qh_collab_client/peer/session.hpp"
#include "qh_collab_client/transport/quic_transport.hpp"

#include <utility>

namespace quillhaven::boot::wiring {

namespace {

namespace steps_ns = replay::session_steps;

class TransportSessionStarter final : public steps_ns::SessionStarter {
 public:
  explicit TransportSessionStarter(MakeTransport make_transport) : make_transport_(std::move(make_transport)) {}

  std::shared_ptr<steps_ns::CollabSession> start(qh_collab_client::SessionConfig config,
                                                 std::shared_ptr<steps_ns::SessionState> state) override {
    return std::make_shared<steps_ns::CollabSession>(
        qh_collab_client::start_session(make_transport_(), std::move(config), std::move(state)));
  }

 private:
  MakeTransport make_transport_;
};

void leave(const std::shared_ptr<steps_ns::CollabSession>& session) {
  if (!session) return;
  static_cast<void>(session->commands.try_send(qh_collab_client::command::Leave{}));
  if (session->task) session->task->wait();
}

}  // namespace

std::shared_ptr<steps_ns::SessionStarter> session_starter(MakeTransport make_transport) {
  return std::make_shared<TransportSessionStarter>(std::move(make_transport));
}

std::shared_ptr<steps_ns::SessionStarter> quic_session_starter() {
  return session_starter([]() -> std::shared_ptr<qh_collab_client::transport::CollabTransport> {
    return qh_collab_client::transport::make_quic_transport();
  });
}

void leave_sessions(steps_ns::SessionSteps& steps) {
  leave(std::exchange(steps.hosted_session, nullptr));
  leave(std::exchange(steps.joined_session, nullptr));
}

}  // namespace quillhaven::boot::wiring
