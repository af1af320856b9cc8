#pragma once
// The program's collaboration sessions: each one gets a transport of its own and runs on threads of its own,
// never on the application runtime's workers.

#include "quillhaven/replay/session_steps/session_steps.hpp"

#include "qh_collab_client/peer/session.hpp"
#include "qh_collab_client/transport/transport.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>

namespace quillhaven::boot::wiring {

using MakeTransport = std::function<std::shared_ptr<qh_collab_client::transport::CollabTransport>()>;

// Starts every session over a new transport from `make_transport`.
std::shared_ptr<replay::session_steps::SessionStarter> session_starter(MakeTransport make_transport);
// The same over QUIC: what the program runs.
std::shared_ptr<replay::session_steps::SessionStarter> quic_session_starter();

// Fills in a hosted session's port, port mapping and STUN server from the settings; the mapping is
// remembered in `data_dir` (none: not remembered) so that one a crash left is removed later.
void configure_host_from_settings(const quillhaven_config::settings::AppSettings& settings,
                                  const std::optional<std::filesystem::path>& data_dir,
                                  qh_collab_client::session_config::Host& config);
// The port mapping a run that ended without stopping its session left on the router goes, on a thread of
// its own: the router may take a few seconds to answer.
void remove_stale_port_mapping(const quillhaven_config::settings::AppSettings& settings,
                               const std::optional<std::filesystem::path>& data_dir);

// How long leave_sessions waits, for all sessions together.
inline constexpr std::chrono::seconds SESSION_EXIT_WAIT{2};

// Tells the running sessions to end and waits until their threads have let go of everything, or until
// SESSION_EXIT_WAIT has passed; a session still running then finishes on its own.
void leave_sessions(replay::session_steps::SessionSteps& steps);

}  // namespace quillhaven::boot::wiring
