#pragma once
// What a collaboration session shares with the user interface: the one SessionState of the program, the
// session task's PeerRegistry, and the commands, actions, frames and events that cross between them.

#include "qh_collab_client/peer/channel.hpp"
#include "qh_collab_client/peer/protocol.hpp"
#include "qh_collab_client/transport/port_mapping.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace qh_collab_client {

using transport::TimePoint;

// Capacities of the session's queues.
inline constexpr std::size_t FRAME_CHANNEL_CAPACITY = 2;    // UI frames to the session, and each window's frames
inline constexpr std::size_t HOST_INCOMING_CAPACITY = 256;  // peer links to the host's session thread
inline constexpr std::size_t PEER_OUTBOX_CAPACITY = 64;     // a peer's direct queue
inline constexpr std::size_t LINK_READER_CAPACITY = 16;     // a link's reader to the link
inline constexpr std::size_t FRAME_BROADCAST_CAPACITY = 4;  // encoded frames kept for the links
inline constexpr std::size_t CLIENT_INCOMING_CAPACITY = 16;
inline constexpr std::size_t MAX_BOARDS = 4;
// Boards that members who are not the host or a co-host may open between them: the last place stays for the
// host's and co-hosts' own boards.
inline constexpr std::size_t MAX_MEMBER_BOARDS = MAX_BOARDS - 1;
// Replays announced by the host that a joining side keeps, newest last: as many as it has windows for.
inline constexpr std::size_t MAX_OPEN_REPLAYS = 2;
// What one shared set's entries may take in its sync's archive. A newcomer gets each set as one message, so
// a set within this (and the count and point limits of validation) always encodes within MAX_MESSAGE_SIZE.
inline constexpr std::uint64_t MAX_SET_BYTES = std::uint64_t{4} << 20;

enum class PeerRole : std::uint8_t { Host = 0, CoHost = 1, Peer = 2 };
using SessionRole = PeerRole;
[[nodiscard]] constexpr bool is_authority(PeerRole role) { return static_cast<std::uint8_t>(role) < 2; }

// Asks a window (or the main GUI window) to draw again; any thread may call it. Empty: none.
using RepaintCallback = std::function<void()>;

// One encoded message frame, shared unchanged by every queue it is put on.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct SessionStatus {
  enum class Kind : std::uint8_t { Idle, Starting, Active, Connecting, Error };
  Kind kind = Kind::Idle;
  std::string error;  // the text of Kind::Error

  static SessionStatus failed(std::string text) { return {Kind::Error, std::move(text)}; }
  bool operator==(const SessionStatus&) const = default;
};

struct SessionUser {
  ClientType client_type;
  std::string name;
  std::uint64_t user_id = 0;
  PeerRole role = PeerRole::Peer;
  Color3 color{};
};

struct PeerCursor {
  std::string name;
  TimePoint last_update{};
  std::uint64_t user_id = 0;
  std::optional<std::array<float, 2>> pos;
  Color3 color{};
};

// A ping fades out one second after it arrived.
inline constexpr std::chrono::seconds PING_LIFETIME{1};
struct PingMark {
  TimePoint created_at{};
  std::uint64_t user_id = 0;
  std::array<float, 2> pos{};
  Color3 color{};
};

// The points of a stroke's or an arrow's path; the other kinds have none.
[[nodiscard]] std::uint64_t annotation_points(const Annotation& annotation);
// An upper bound of what the annotation, its owner and its id take in a sync's archive.
[[nodiscard]] std::uint64_t annotation_bytes(const Annotation& annotation);

// What a set of annotations holds, against its limits.
struct SetUsage {
  std::uint64_t count = 0;
  std::uint64_t points = 0;
  std::uint64_t bytes = 0;

  void add(const Annotation& annotation);
  // The limit the set passes, as a text that names it; nothing when within every limit.
  [[nodiscard]] std::optional<std::string> passed_limit() const;
};

// Three parallel lists: entry i of each belongs to the same annotation.
struct AnnotationSet {
  std::vector<Annotation> annotations;
  std::vector<std::uint64_t> owners;
  std::vector<std::uint64_t> ids;

  [[nodiscard]] bool empty() const { return ids.empty(); }
  void clear() {
    annotations.clear();
    owners.clear();
    ids.clear();
  }
  [[nodiscard]] SetUsage usage() const;
  // Replaces the entry with `id` in place, or appends one, unless the set would then pass a limit: then
  // nothing changes and the text says which limit.
  std::optional<std::string> set(std::uint64_t id, Annotation annotation, std::uint64_t owner);
  // Removes the first entry with `id`; false when there is none.
  bool remove(std::uint64_t id);
  // Cuts the set to its longest leading part that its lists share and its limits allow; how many
  // annotations were dropped.
  std::size_t fit();
};

struct SharedBoard {
  std::string map_name;
  std::string display_name;
  std::vector<std::uint8_t> map_image_png;
  std::optional<std::uint32_t> space_size;
  std::uint32_t map_id = 0;
  std::string title;
  std::vector<CapPoint> cap_points;
  AnnotationSet annotations;
  std::uint64_t owner_id = 0;
  std::uint64_t cap_points_revision = 0;
  std::uint64_t annotations_revision = 0;

  // Replaces the cap point with the same id, or appends it while fewer than MAX_CAP_POINTS are set; a refusal
  // changes nothing and says why.
  std::optional<std::string> set_cap_point(const CapPoint& point);
};

// One rendered frame of a shared replay.
struct FrameItem {
  std::uint64_t replay_id = 0;
  std::vector<DrawCommand> commands;
  float clock = 0.0F;
  std::uint32_t frame_index = 0;
  std::uint32_t total_frames = 0;
  float game_duration = 0.0F;
};

// Where the session delivers the frames of one window: its frame channel (none for a tactics board) and the
// hook that makes it draw again.
struct FrameSink {
  std::optional<Sender<FrameItem>> sender;
  RepaintCallback repaint;
};

// The one shared record of a session, for the whole program. Every field is read and written with `lock`
// held; the operations below expect the caller to hold it, except set_error.
class SessionState {
 public:
  std::mutex lock;

  std::vector<SessionUser> users;
  std::vector<PeerCursor> cursors;
  std::vector<ReplayInfo> open_replays;
  std::vector<PingMark> pings;
  std::optional<std::string> token;
  // How joiners can reach the hosted session: known once the token is.
  std::optional<transport::Reachability> reachability;
  std::optional<AnnotationSet> replay_annotations;
  std::optional<std::vector<ShipRangeOverride>> range_overrides;
  std::optional<std::vector<std::string>> trail_overrides;
  SessionStatus status;
  std::optional<DisplayFlags> display_options;
  std::map<std::uint64_t, SharedBoard> boards;
  std::map<std::uint64_t, FrameSink> frame_sinks;
  std::map<std::uint64_t, FrameItem> pending_frames;
  std::set<std::uint64_t> windows_to_open;
  std::uint64_t my_user_id = 0;
  std::uint64_t host_user_id = 0;
  std::uint64_t frame_source = 0;
  std::uint64_t display_options_revision = 0;
  std::uint64_t replay_annotations_revision = 0;
  std::uint64_t range_overrides_revision = 0;
  std::uint64_t trail_overrides_revision = 0;
  std::uint64_t boards_revision = 0;
  RepaintCallback repaint;
  bool annotations_locked = false;
  bool settings_locked = false;
  PeerRole role = PeerRole::Host;

  // Back to an idle session; keeps the ids, the role and `repaint`.
  void reset();
  // Installs a window's sink and hands it a frame parked for it.
  void register_frame_sink(std::uint64_t window_id, FrameSink sink);
  // Hands a frame to the window of `replay_id`, or parks it as that replay's newest frame when the replay
  // was announced or is an open board; a frame for anything else is dropped.
  void deliver_frame(std::uint64_t replay_id, FrameItem frame);
  // Lists an announced replay once, as the newest (one announced again moves there); past MAX_OPEN_REPLAYS
  // the oldest goes, with its parked frame.
  void keep_announced_replay(ReplayInfo replay);
  void repaint_window(std::uint64_t window_id) const;
  void repaint_replay_windows() const;
  // Drops the pings whose fade ended before `now`.
  void prune_pings(TimePoint now);
  // Takes the lock itself.
  void set_error(std::string text);
};

// The announcement of an open replay, as every member gets it.
[[nodiscard]] proto::ReplayOpened replay_opened(const ReplayInfo& replay);

// The messages that bring a newcomer up to date with the shared state, in the order they are sent: the
// flags, the replay's annotations, the open replays, then each board with its cap points and annotations.
// The caller holds `state.lock`.
[[nodiscard]] std::vector<CollabMessage> catch_up_messages(const SessionState& state, bool annotations_locked,
                                                           bool settings_locked, const DisplayFlags& render_options);

// What one member missed because its queue had no room for messages it must get: the parts of the shared
// state that its link sends it again. Display options and overrides are left out: the next one replaces them.
struct Missed {
  bool permissions = false;
  bool frame_source = false;
  bool replay_annotations = false;
  std::set<std::uint64_t> users;              // joined, left or promoted
  std::set<std::uint64_t> replays;            // opened or closed
  std::set<std::uint64_t> board_maps;         // opened, replaced or closed
  std::set<std::uint64_t> board_cap_points;
  std::set<std::uint64_t> board_annotations;
  // One kind passed MAX_MISSED_IDS: what the member holds can no longer be told.
  bool too_many = false;

  [[nodiscard]] bool empty() const;
};

// Ids of one kind that a member may miss between two of its resyncs; the host's board, replay and member
// limits and a member's message rate keep an honest session far below it.
inline constexpr std::size_t MAX_MISSED_IDS = 256;

// Filled by the fan-out when a member's queue is full, taken by that member's link.
class MissedSets {
 public:
  // Marks what `message` changes; cursors, pings, frames and the like mark nothing.
  void note(const CollabMessage& message);
  [[nodiscard]] bool any() const { return any_.load(); }
  [[nodiscard]] Missed take();

 private:
  std::mutex lock_;
  Missed missed_;
  std::atomic<bool> any_{false};
};

// What a resync needs from the registry: the session's flags and the members the resync names.
struct RegistryFacts {
  struct Member {
    std::string name;
    Color3 color{};
    PeerRole role = PeerRole::Peer;
  };
  bool annotations_locked = false;
  bool settings_locked = false;
  std::uint64_t frame_source = 0;
  // The member being brought back in line.
  std::uint64_t member_id = 0;
  // Those of Missed::users still registered.
  std::map<std::uint64_t, Member> members;
};

// The messages that give a member what a newcomer would get of the parts it missed: flags, members,
// replays, the replay's annotations, closed boards, then each opened board whole and the boards whose cap
// points or annotations changed. The caller holds `state.lock`.
[[nodiscard]] std::vector<CollabMessage> resync_messages(const SessionState& state, const Missed& missed,
                                                         const RegistryFacts& facts);

struct PeerEntry {
  std::string name;
  Sender<SharedBytes> outbox;
  std::uint64_t peer_id = 0;
  PeerRole role = PeerRole::Peer;
  Color3 color{};
  std::uint8_t asset_requests = 0;
  // What the member missed while its queue was full; its link sends those parts again once the queue has
  // drained.
  std::shared_ptr<MissedSets> missed = std::make_shared<MissedSets>();
};

// The session task's own table of members and the rules' copies of the session's flags.
struct PeerRegistry {
  std::mutex lock;
  std::string display_name;
  std::map<std::uint64_t, PeerEntry> peers;
  std::uint64_t my_user_id = 0;
  std::uint64_t host_user_id = 0;
  std::uint64_t frame_source = 0;
  bool annotations_locked = false;
  bool settings_locked = false;
  PeerRole role = PeerRole::Host;
  Color3 color{};
};

// Events from the session to the user interface, in wire order of their kinds.
namespace event {
struct Started {};
struct UserJoined {
  SessionUser user;
};
struct UserLeft {
  std::string name;
  std::uint64_t user_id = 0;
  bool timed_out = false;
};
struct Ended {};
struct Error {
  std::string text;
};
struct Rejected {
  std::string reason;
};
struct SessionInfoReceived {
  std::vector<ReplayInfo> open_replays;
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
// The host's own board that could not be shared: every member already keeps `max_boards` boards.
struct BoardNotShared {
  std::uint64_t board_id = 0;
  std::size_t max_boards = 0;
};
}  // namespace event
using SessionEvent = std::variant<event::Started, event::UserJoined, event::UserLeft, event::Ended, event::Error,
                                  event::Rejected, event::SessionInfoReceived, event::CoHostPromoted,
                                  event::FrameSourceChanged, event::ReplayOpened, event::ReplayClosed,
                                  event::BoardNotShared>;

// Commands of the session window and the views, to the session task.
namespace command {
struct Leave {};
struct SetPermissions {
  bool annotations_locked = false;
  bool settings_locked = false;
};
struct ResetClientOverrides {};
struct SyncAnnotations {
  std::optional<std::uint64_t> board_id;
  AnnotationSet annotations;
};
struct PromoteToCoHost {
  std::uint64_t user_id = 0;
};
struct TakeFrameSource {};
struct OpenReplay {
  ReplayInfo replay;
};
struct CloseReplay {
  std::uint64_t replay_id = 0;
};
struct SyncCapPoints {
  std::vector<CapPoint> cap_points;
  std::uint64_t board_id = 0;
};
struct OpenWindowForEveryone {
  std::uint64_t window_id = 0;
};
using OpenForEveryone = OpenWindowForEveryone;
}  // namespace command
using SessionCommand =
    std::variant<command::Leave, command::SetPermissions, command::ResetClientOverrides, command::SyncAnnotations,
                 command::PromoteToCoHost, command::TakeFrameSource, command::OpenReplay, command::CloseReplay,
                 command::SyncCapPoints, command::OpenWindowForEveryone>;

// The members' own edits, to the session task.
namespace annotation_op {
struct Set {
  std::optional<std::uint64_t> board_id;
  Annotation annotation;
  std::uint64_t id = 0;
  std::uint64_t owner = 0;
};
struct Remove {
  std::optional<std::uint64_t> board_id;
  std::uint64_t id = 0;
};
struct Clear {
  std::optional<std::uint64_t> board_id;
};
}  // namespace annotation_op
using AnnotationOp = std::variant<annotation_op::Set, annotation_op::Remove, annotation_op::Clear>;

namespace cap_point_op {
struct Set {
  CapPoint cap_point;
};
struct Remove {
  std::uint64_t id = 0;
};
}  // namespace cap_point_op
using CapPointOp = std::variant<cap_point_op::Set, cap_point_op::Remove>;

namespace action {
struct CursorMoved {
  std::optional<std::array<float, 2>> pos;
};
struct Annotation {
  AnnotationOp op;
};
struct ToggleDisplayOption {
  std::uint8_t option = 0;
  bool value = false;
};
struct ShipRangeOverrides {
  std::vector<ShipRangeOverride> entries;
};
struct ShipTrailOverrides {
  std::vector<std::string> hidden;
};
struct Ping {
  std::array<float, 2> pos{};
};
struct CapPoint {
  std::uint64_t board_id = 0;
  CapPointOp op;
};
struct TacticsMapOpened {
  std::string map_name;
  std::string display_name;
  std::vector<std::uint8_t> map_image_png;
  std::optional<std::uint32_t> space_size;
  std::uint32_t map_id = 0;
  std::uint64_t board_id = 0;
  std::uint64_t owner_id = 0;
};
struct TacticsMapClosed {
  std::uint64_t board_id = 0;
};
struct SelfSilhouette {
  std::vector<std::uint8_t> data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
}  // namespace action
using SessionAction =
    std::variant<action::CursorMoved, action::Annotation, action::ToggleDisplayOption, action::ShipRangeOverrides,
                 action::ShipTrailOverrides, action::Ping, action::CapPoint, action::TacticsMapOpened,
                 action::TacticsMapClosed, action::SelfSilhouette>;

// The session side's end of the event channel, with the repaint request that follows every event.
class EventSender {
 public:
  EventSender() = default;
  EventSender(Sender<SessionEvent> sender, RepaintCallback repaint)
      : sender_(std::move(sender)), repaint_(std::move(repaint)) {}
  // An event for a user interface that is gone is dropped.
  void send(SessionEvent event) const {
    if (sender_.try_send(std::move(event)) && repaint_) repaint_();
  }

 private:
  Sender<SessionEvent> sender_;
  RepaintCallback repaint_;
};

}  // namespace qh_collab_client
