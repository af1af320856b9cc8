#pragma once
// The collaboration session as the program's windows reach it: the sends into the session's queues, the
// messages and events that cross them, and the session's shared state.

#include "quillhaven/replay/window/messages.hpp"
#include "quillhaven/util/threads/bounded_channel.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::replay::session_steps {

// A send into one of a session's queues; false when the queue is closed. An empty one is no link.
template <class T>
using Sender = std::function<bool(T)>;

template <class T>
void send_or_drop(const Sender<T>& sender, T value) {
  if (sender) static_cast<void>(sender(std::move(value)));
}

struct MapImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct CapturePoint {
  float x = 0.0F;
  float y = 0.0F;
  float radius = 0.0F;
  std::int32_t team = -1;
  std::uint32_t flags = 0;
  bool operator==(const CapturePoint&) const = default;
};

// One drawn annotation, as the annotation layer serialises it.
struct Annotation {
  std::vector<std::uint8_t> data;
  bool operator==(const Annotation&) const = default;
};
using AnnotationLayer = std::vector<Annotation>;

// What goes to the session task.
using SessionFrame = window::SessionFrame;
struct ReplayOpened {
  std::uint64_t replay_id = 0;
  std::string display_name;
  std::vector<std::uint8_t> map_png;  // empty: no image
  std::string replay_name;
  std::string map_id;
  std::string map_display_name;
};
struct ReplayClosed {
  std::uint64_t replay_id = 0;
};
struct CapturePointSync {
  std::uint64_t board_id = 0;
  std::vector<CapturePoint> points;
};
// Ends the session: the host stops it, a joined member leaves it.
struct Leave {};
// One numbered display option of a renderer window changed (option 0 to 31, value 0 or 1).
struct ToggleDisplayOption {
  std::uint8_t option = 0;
  std::uint8_t value = 0;
  bool operator==(const ToggleDisplayOption&) const = default;
};
// A map view's annotation edits; no board id stands for a renderer window's own layer.
struct SetAnnotation {
  std::optional<std::uint64_t> board_id;
  Annotation annotation;
  std::uint64_t id = 0;
  std::uint64_t owner = 0;  // the creator's user id; 0 when made without a session
};
struct RemoveAnnotation {
  std::optional<std::uint64_t> board_id;
  std::uint64_t id = 0;
};
struct ClearAnnotations {
  std::optional<std::uint64_t> board_id;
};
// A ping at a map position, in map units.
struct Ping {
  float x = 0.0F;
  float y = 0.0F;
};
// A renderer window's per-ship range circles (detection, main battery, secondary, torpedo, radar, hydro)
// and the players whose trails it hides.
struct ShipRangeOverrides {
  std::vector<std::pair<std::uint32_t, std::array<bool, 6>>> ships;
};
struct ShipTrailOverrides {
  std::vector<std::string> hidden_players;
};
using SessionCommand = std::variant<ReplayOpened, ReplayClosed, CapturePointSync, Leave, SetAnnotation,
                                    RemoveAnnotation, ClearAnnotations, Ping, ShipRangeOverrides, ShipTrailOverrides,
                                    ToggleDisplayOption>;

// What goes to the peers.
struct TacticsMapOpened {
  std::string map_name;
  std::uint32_t map_id = 0;
  std::vector<std::uint8_t> map_png;
  std::optional<std::uint32_t> map_value;
  std::vector<CapturePoint> capture_points;
  std::uint64_t board_id = 0;
  std::string map_display_name;
};
// The whole layer; `ids` and `owners` run parallel to it when the sender keeps them.
struct AnnotationSync {
  std::uint64_t board_id = 0;
  AnnotationLayer layer;
  std::vector<std::uint64_t> ids{};
  std::vector<std::uint64_t> owners{};
  bool replay_layer = false;  // a renderer window's own layer; `board_id` is then unused
};
// The two notices of a closed board, sent in this order.
struct TacticsBoardClosedNotice {
  std::uint32_t value = 1;
  std::uint64_t board_id = 0;
};
struct TacticsBoardClosed {
  std::uint64_t board_id = 0;
};
// A renderer window's playback sends its replay's header once.
using window::SessionReplayHeader;
using SessionMessage =
    std::variant<TacticsMapOpened, AnnotationSync, TacticsBoardClosedNotice, TacticsBoardClosed, SessionReplayHeader>;

// Events of a hosted session. Kinds these steps do not read arrive as `OtherHostEvent`.
struct SessionStarted {};
struct UserJoined {
  std::string name;
};
struct UserLeft {
  std::string name;
  bool timed_out = false;
};
struct SessionEnded {};
struct SessionError {
  std::string message;
};
struct OtherHostEvent {};
using HostEvent = std::variant<SessionStarted, UserJoined, UserLeft, SessionEnded, SessionError, OtherHostEvent>;

// A replay that the host of a joined session has open.
struct ReplayInfo {
  std::string replay_name;
  std::string game_version;
  std::vector<std::uint8_t> map_image_png;
  std::string map_name;
  std::string display_name;
  std::uint64_t replay_id = 0;
};

// Events of a joined session, in the order of their kinds on the wire.
namespace client_event {
struct Connected {};
struct PeerJoined {};
struct PeerLeft {};
struct Ended {};
struct Error {
  std::string message;
};
struct Rejected {
  std::string reason;
};
struct SessionInfoReceived {
  std::vector<ReplayInfo> open_replays;  // in the host's order
};
struct CoHostPromoted {
  std::uint64_t user_id = 0;
};
struct FrameSourceChanged {
  std::uint64_t user_id = 0;
};
struct ReplayOpened {
  ReplayInfo replay;
};
struct ReplayClosed {
  std::uint64_t replay_id = 0;
};
}  // namespace client_event
using ClientEvent =
    std::variant<client_event::Connected, client_event::PeerJoined, client_event::PeerLeft, client_event::Ended,
                 client_event::Error, client_event::Rejected, client_event::SessionInfoReceived,
                 client_event::CoHostPromoted, client_event::FrameSourceChanged, client_event::ReplayOpened,
                 client_event::ReplayClosed>;

// One running session, hosted or joined.
class CollabSession {
 public:
  virtual ~CollabSession() = default;
  // Everything queued so far, in arrival order, without waiting.
  virtual std::vector<HostEvent> take_events() = 0;
  // The events of a joined session, likewise; a hosted session has none.
  virtual std::vector<ClientEvent> take_client_events() { return {}; }
  virtual Sender<SessionCommand> command_sender() = 0;
  virtual Sender<SessionFrame> frame_sender() = 0;
  virtual Sender<SessionMessage> message_sender() = 0;
};

enum class SessionRole : std::uint8_t { Host, CoHost, Participant };

// One board of the session's board table.
struct SessionBoardEntry {
  std::uint64_t board_id = 0;
  std::string map_name;
};

// A window's frame channel holds at most this many frames; the session drops what does not fit.
inline constexpr std::size_t kWindowFrameCapacity = 2;

// Where the session delivers the frames of one shared window: the window's frame channel (none for a
// tactics board) and the hook that makes the window draw again.
struct FrameSink {
  std::optional<util::threads::BoundedSender<SessionFrame>> sender;
  std::function<void()> repaint;
};

struct SessionParticipant {
  std::uint64_t user_id = 0;
  std::array<std::uint8_t, 3> colour{255, 255, 255};
};
// A ping of the session; it fades out after one second.
struct SessionPing {
  std::array<float, 2> position{};  // map units
  double placed_at = 0.0;           // GUI time, seconds
  std::uint64_t user_id = 0;
  std::array<std::uint8_t, 3> colour{255, 255, 255};
};

// The session's shared state, one for the whole program. Members are read and written under `lock`.
class SessionState {
 public:
  virtual ~SessionState() = default;
  std::mutex lock;
  SessionRole role = SessionRole::Participant;
  std::vector<SessionBoardEntry> boards;                  // the board table, in table order
  std::vector<std::uint64_t> boards_opened_for_everyone;  // taken by the frame
  std::function<void()> repaint_hook;
  // By replay id or tactics board id, one id space.
  std::map<std::uint64_t, FrameSink> frame_sinks;
  // The newest frame of a replay that no window was bound to yet.
  std::map<std::uint64_t, SessionFrame> pending_frames;
  std::uint64_t local_user_id = 0;
  std::vector<SessionParticipant> participants;
  std::vector<SessionPing> pings;
  // Drops the replay-related state: open replay, last frame, per-peer overrides, annotations, capture points.
  virtual void clear_replay() {}
};

}  // namespace quillhaven::replay::session_steps
