#pragma once
// Starting a collaboration session, hosted or joined, and the user interface's handle on it. Each session
// runs on threads of its own; every time limit follows the transport's clock.

#include "qh_collab_client/peer/session_state.hpp"
#include "qh_collab_client/transport/port_mapping.hpp"
#include "qh_collab_client/transport/transport.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qh_collab_client {

// Of a session's member places, what one source address (an IPv6 one by its /64) may hold: a household
// behind one router can join, one address cannot fill the session.
inline constexpr std::size_t MEMBERS_PER_SOURCE = 4;
// How the host's refusal of a joiner past MEMBERS_PER_SOURCE begins; the joiner shows a text of its own for it.
inline constexpr std::string_view SAME_SOURCE_REASON = "Too many members from your address";

// The encoded AssetBundle message that the host sends to web clients; filled by the application.
struct AssetBundleSlot {
  std::mutex lock;
  std::optional<SharedBytes> bytes;
};

// The display options of every hosted session: set at 0-7, 9-14, 16, 20, 21, 24 and 25.
[[nodiscard]] DisplayFlags host_render_options();

namespace session_config {
struct Host {
  std::string quillhaven_version;
  std::string display_name;
  DisplayFlags render_options = host_render_options();
  std::shared_ptr<AssetBundleSlot> asset_bundle = std::make_shared<AssetBundleSlot>();
  // The UDP port to listen on; 0 picks a free one.
  std::uint16_t port = 0;
  bool loopback_only = false;
  // Asks the home router to forward the port and puts the public address first in the token; none: nothing
  // is asked of the network (tests).
  std::optional<transport::PortMappingOptions> port_mapping{};
  // A STUN server ("host:port") that tells the public address where the router maps no port; empty: none.
  std::string stun_server{};
};
struct Join {
  std::string token;
  std::string display_name;
  std::string quillhaven_version;
};
}  // namespace session_config
using SessionConfig = std::variant<session_config::Host, session_config::Join>;

// Tells when a session's thread has released everything and returned.
class SessionTask {
 public:
  void wait() const {
    std::unique_lock lock(mutex_);
    done_cv_.wait(lock, [&] { return done_; });
  }
  [[nodiscard]] bool finished() const {
    std::lock_guard lock(mutex_);
    return done_;
  }
  void mark_finished() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable done_cv_;
  bool done_ = false;
};

// The application's handle on one running session.
struct CollabSession {
  Receiver<SessionEvent> events;
  EventSender event_sender;
  Sender<SessionCommand> commands;
  Sender<FrameItem> frames;
  Sender<SessionAction> actions;
  std::shared_ptr<SessionState> state;
  std::shared_ptr<SessionTask> task;
};

// Prepares the state for a new session and starts it on a thread of its own; never fails, never waits.
// A joining token and display name are trimmed of surrounding white space.
[[nodiscard]] CollabSession start_session(std::shared_ptr<transport::CollabTransport> transport, SessionConfig config,
                                          std::shared_ptr<SessionState> state);

}  // namespace qh_collab_client
