#pragma once
// What the frame's session, renderer-window, tactics-board and armor-view steps reach of the parts of
// the program that own them: the collaboration session, the replay renderer windows, the tactics boards
// and the realtime armor view. Each is a narrow interface or a plain record of the fields these steps
// read and write; the owners fill them in.

#include "quillhaven/frame/ports.hpp"
#include "quillhaven/replay/render_options.hpp"
#include "quillhaven/util/bounded_channel.hpp"
#include "quillhaven/util/shared.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven_config::tables {
class Runtime;
}

namespace quillhaven::session_steps {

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

// The draw commands of one minimap frame belong to the renderer; the session passes them on untouched.
struct DrawCommands;
struct RenderedFrame {
  std::shared_ptr<const DrawCommands> draw_commands;
  float clock = 0.0F;
  float game_duration = 0.0F;
};

// What goes to the session task.
struct SessionFrame {
  RenderedFrame frame;
  std::uint64_t replay_id = 0;
};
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
using SessionCommand = std::variant<ReplayOpened, ReplayClosed, CapturePointSync, Leave>;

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
struct AnnotationSync {
  std::uint64_t board_id = 0;
  AnnotationLayer layer;
};
// The two notices of a closed board, sent in this order.
struct TacticsBoardClosedNotice {
  std::uint32_t value = 1;
  std::uint64_t board_id = 0;
};
struct TacticsBoardClosed {
  std::uint64_t board_id = 0;
};
using SessionMessage = std::variant<TacticsMapOpened, AnnotationSync, TacticsBoardClosedNotice, TacticsBoardClosed>;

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
  std::optional<util::BoundedSender<SessionFrame>> sender;
  std::function<void()> repaint;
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
  // Drops the replay-related state: open replay, last frame, per-peer overrides, annotations, capture points.
  virtual void clear_replay() {}
};

// The host's 32 initial on/off options, the same for every hosted session.
using HostSessionOptions = std::array<bool, 32>;
HostSessionOptions host_initial_options();

// The serialised asset bundle that joining peers receive; the cell is shared with the hosted session.
using AssetBundle = std::vector<std::uint8_t>;
using AssetBundleCell = util::Shared<std::optional<AssetBundle>>;

// Starts the two sides of a session on the application's runtime. Connection failures arrive later as events.
class SessionStarter {
 public:
  virtual ~SessionStarter() = default;
  virtual std::shared_ptr<CollabSession> start_joined(
      const std::shared_ptr<quillhaven_config::tables::Runtime>& runtime, std::string token, std::string display_name,
      std::string_view version, std::shared_ptr<SessionState> session_state) = 0;
  virtual std::shared_ptr<CollabSession> start_hosted(
      const std::shared_ptr<quillhaven_config::tables::Runtime>& runtime, std::string_view version,
      std::string display_name, const HostSessionOptions& options, AssetBundleCell asset_bundle,
      std::shared_ptr<SessionState> session_state) = 0;
};

// The battle data that a renderer window shares with its armor-view requests; the renderer owns it.
struct BattleShipEntry {
  std::uint32_t ship_id = 0;
  std::string name;
};
class BattleShips {
 public:
  virtual ~BattleShips() = default;
  // Under the battle data's own lock.
  virtual std::optional<BattleShipEntry> find_ship(std::uint32_t ship_id) const = 0;
};

struct ArmorViewRequest {
  std::shared_ptr<const BattleShips> battle;
  std::uint32_t ship_id = 0;
};

// A renderer window's state shared with its playback and the session, under one lock.
struct RendererShared {
  std::optional<std::uint64_t> session_replay_id;  // present: wired to the hosted session
  Sender<SessionFrame> frame_sender;
  Sender<SessionCommand> command_sender;
  Sender<SessionMessage> message_sender;
  std::shared_ptr<SessionState> session_state;
  std::optional<RenderedFrame> first_frame;
  bool replay_announced = false;
  bool replay_loaded = false;
  std::optional<MapImage> map_image;
  std::optional<std::string> replay_name;
  std::optional<std::string> display_name;
  std::optional<std::string> map_id;
  bool needs_repaint = false;  // true while the playback runs
  std::vector<ArmorViewRequest> armor_view_requests;
  // A window bound to a joined session takes the host's frames from here; its one reader is the window.
  std::shared_ptr<util::BoundedReceiver<SessionFrame>> frame_receiver;
  // The session's display options, annotations, range and trail overrides last applied, by revision.
  std::array<std::uint64_t, 4> session_versions{};
};

// One replay renderer window, as the frame drives it. `show` draws it.
struct RendererWindow {
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
  util::Shared<std::optional<replay::SavedRenderOptions>> pending_render_options =
      util::make_shared_locked<std::optional<replay::SavedRenderOptions>>();
  std::shared_ptr<std::atomic<bool>> suppress_gpu_encoder_warning = std::make_shared<std::atomic<bool>>(false);
  std::string title;
  util::Shared<RendererShared> shared = util::make_shared_locked<RendererShared>();
  std::function<void()> show;
};
using RendererWindowList = util::Shared<std::vector<std::shared_ptr<RendererWindow>>>;

// A plain-text viewer window; `show` draws it and `open` turns false when it is closed.
struct PlaintextViewer {
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
  std::function<void()> show;
};
using PlaintextViewerList = util::Shared<std::vector<PlaintextViewer>>;

struct SelectedMap {
  std::string name;
  std::uint32_t map_id = 0;
  std::optional<MapImage> image;
};

// A tactics board's state shared with its window, under one lock.
struct BoardShared {
  std::optional<SelectedMap> map;
  std::optional<std::uint32_t> map_value;
  std::vector<CapturePoint> capture_points;
  AnnotationLayer annotations;
  std::optional<std::uint64_t> session_board_id;
  // The session's board, capture points and annotations last applied, by revision.
  std::array<std::uint64_t, 3> session_versions{};
};

struct TacticsBoard {
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
  Sender<SessionMessage> session_message_sender;
  Sender<SessionCommand> session_command_sender;
  std::shared_ptr<SessionState> session_state;
  bool announced = false;
  std::uint64_t board_id = 0;
  util::Shared<BoardShared> shared = util::make_shared_locked<BoardShared>();
  std::function<void()> show;
};
using TacticsBoardList = util::Shared<std::vector<std::shared_ptr<TacticsBoard>>>;

// Makes a board for an entry of the session's board table, with an empty annotation layer.
using TacticsBoardFactory =
    std::function<std::shared_ptr<TacticsBoard>(std::uint64_t board_id, const SessionBoardEntry& entry)>;

// The armor view's heavy shared pieces; their owners define them.
struct ShipAssets;
struct GpuRenderState;
struct Viewport3dRenderer;
struct BuildFiles;  // the current build's file-system handles

using ShipAssetsResult = std::expected<std::shared_ptr<const ShipAssets>, std::string>;

struct FlagIcon {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// What the ship-asset step needs of the game data and the armor view.
class ArmorViewPort {
 public:
  virtual ~ArmorViewPort() = default;
  // The current build's file-system handles; none without a current build.
  virtual std::shared_ptr<const BuildFiles> current_build_files() = 0;
  // Runs on the "load-ship-assets" thread.
  virtual ShipAssetsResult load_ship_assets(const std::shared_ptr<const BuildFiles>& files) = 0;
  // The nations of the current build's ship list, in list order; none when the build has no ship list.
  virtual std::optional<std::vector<std::string>> ship_list_nations() = 0;
  // A file of the current build; none when it is not there.
  virtual std::optional<std::vector<std::uint8_t>> read_build_file(const std::string& path) = 0;
  virtual std::shared_ptr<Viewport3dRenderer> create_viewport_renderer(const GpuRenderState& gpu) = 0;
  virtual frame::ArmorViewerHandle create_armor_viewer(const BattleShipEntry& ship, const ArmorViewRequest& request,
                                                       const std::shared_ptr<const ShipAssets>& assets,
                                                       const std::shared_ptr<Viewport3dRenderer>& renderer,
                                                       const std::shared_ptr<GpuRenderState>& gpu) = 0;
};

}  // namespace quillhaven::session_steps
