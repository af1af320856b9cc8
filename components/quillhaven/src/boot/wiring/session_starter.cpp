/*
 * Starts collab sessions over a transport and ends them within a time limit, and turns the
 * program's settings into the network options of a hosted session. Starting goes through a
 * factory, so the session code does not depend on QUIC itself. Router port mappings are noted in a
 * record file in the data folder, and a record found later leads to a cleanup on a thread of its
 * own.
 */
#include "quillhaven/boot/wiring/session_starter.hpp"

#include "quillhaven/replay/session_steps/session_steps.hpp"

#include "krev_core/logging.hpp"
#include "qh_collab_client/peer/session.hpp"
#include "qh_collab_client/transport/quic_transport.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <thread>
#include <utility>

namespace quillhaven::boot::wiring {

namespace {

namespace steps_ns = replay::session_steps;

class TransportSessionStarter final : public steps_ns::SessionStarter {
 public:
  explicit TransportSessionStarter(MakeTransport make_transport) : make_transport_(std::move(make_transport)) {}

  std::shared_ptr<steps_ns::CollabSession> start(qh_collab_client::SessionConfig config,
                                                 std::shared_ptr<steps_ns::SessionState> state) override {
    // The factory is called for each start, so what transport a session gets is the factory's
    // choice every time.
    return std::make_shared<steps_ns::CollabSession>(
        qh_collab_client::start_session(make_transport_(), std::move(config), std::move(state)));
  }

 private:
  MakeTransport make_transport_;
};

void tell_to_leave(const std::shared_ptr<steps_ns::CollabSession>& session) {
  // try_send does not wait, and its result is dropped: a session that misses the command is still
  // covered by the time limit in wait_until.
  if (session) static_cast<void>(session->commands.try_send(qh_collab_client::command::Leave{}));
}

// A session's thread owns shared handles to everything it uses, so one that is still held up by its
// transport when the wait ends can be left to finish on its own.
void wait_until(const std::shared_ptr<steps_ns::CollabSession>& session, std::chrono::steady_clock::time_point end) {
  if (!session || !session->task) return;
  // The end of the thread is tested before the clock, so a session that has finished gives no
  // warning even when the deadline has passed.
  while (!session->task->finished()) {
    if (std::chrono::steady_clock::now() >= end) {
      krev_core::logging::get("quillhaven::app")
          ->warn("a collab session did not end within {} ms; going on without it",
                 std::chrono::duration_cast<std::chrono::milliseconds>(SESSION_EXIT_WAIT).count());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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
  // The handles are taken out of `steps` first, so other code finds no session there during the
  // wait and a second call has nothing left to do.
  const auto hosted = std::exchange(steps.hosted_session, nullptr);
  const auto joined = std::exchange(steps.joined_session, nullptr);
  // Both are told before either is waited for, so they wind down side by side.
  tell_to_leave(hosted);
  tell_to_leave(joined);
  // One deadline serves both waits, which keeps the total near SESSION_EXIT_WAIT instead of twice
  // that. If the hosted session uses it up, the joined one still gets one check.
  const auto end = std::chrono::steady_clock::now() + SESSION_EXIT_WAIT;
  wait_until(hosted, end);
  wait_until(joined, end);
}

namespace {

constexpr const char* PORT_MAPPING_RECORD = "port_mapping.json";

qh_collab_client::transport::PortMappingOptions mapping_options(const quillhaven_config::settings::AppSettings& settings,
                                                                const std::optional<std::filesystem::path>& data_dir) {
  qh_collab_client::transport::PortMappingOptions options;
  options.igd_description_url = settings.collab_igd_url;
  options.natpmp_gateway = settings.collab_natpmp_gateway;
  // Without a data folder the record path stays empty, which remove_stale_port_mapping takes as
  // nothing to clean up.
  if (data_dir) options.record_file = *data_dir / PORT_MAPPING_RECORD;
  // Each router step reaches the program's log, whose filter writes the program's own targets.
  options.log = krev_core::logging::get("quillhaven::collab::port_mapping");
  return options;
}

}  // namespace

void configure_host_from_settings(const quillhaven_config::settings::AppSettings& settings,
                                  const std::optional<std::filesystem::path>& data_dir,
                                  qh_collab_client::session_config::Host& config) {
  // The range is tested before the cast because 65536 would wrap to 0 in 16 bits. For a number out
  // of range, config.port keeps the value it came with.
  if (settings.collab_port <= 65535) {
    config.port = static_cast<std::uint16_t>(settings.collab_port);
  } else {
    krev_core::logging::get("quillhaven::app")
        ->warn("The session port {} is not a UDP port; a free one is used", settings.collab_port);
  }
  config.stun_server = settings.stun_server;
  // loopback_only has to be set before this call; a session that listens on loopback alone has no
  // use for a router mapping.
  if (!config.loopback_only) config.port_mapping = mapping_options(settings, data_dir);
}

void remove_stale_port_mapping(const quillhaven_config::settings::AppSettings& settings,
                               const std::optional<std::filesystem::path>& data_dir) {
  // The options are built here and moved into the thread, which then needs neither `settings` nor
  // `data_dir`.
  auto options = mapping_options(settings, data_dir);
  std::error_code ignored;
  if (options.record_file.empty() || !std::filesystem::exists(options.record_file, ignored)) return;
  // Dropping the handle lets the thread run on; what it cannot finish before the exit waits in the record.
  util::threads::spawn_named_thread("port-mapping-cleanup",
                                    [options = std::move(options)] { qh_collab_client::transport::remove_stale_mapping(options); });
}

}  // namespace quillhaven::boot::wiring
