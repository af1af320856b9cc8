#pragma once
// One open replay renderer window and the state it shares with its playback thread and a collaboration
// session. Every field of the window but the options copy is a shared handle, so the window, its playback
// thread and background jobs hold the same objects.
//
// Lock order: the game data's reader lock before the asset cache's mutex, that before `shared`, `shared`
// before any armor bridge, bridges one at a time.

#include "krev_minimap_renderer/assets/icons.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "krev_minimap_renderer/video/video_renderer.hpp"
#include "qh_collab_ui/types/annotation_layer.hpp"
#include "quillhaven/replay/session_steps/session_types.hpp"
#include "quillhaven/replay/window/messages.hpp"
#include "quillhaven/state/render_options/render_options.hpp"
#include "quillhaven/util/threads/shared.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace krev_minimap_renderer {
struct FontSet;
}
namespace krev_replay_insights::timeline {
struct TimelineEvent;
}
namespace quillhaven_viewmodel::controls {
struct KeyBindingSection;
}
namespace quillhaven::util::threads {
class Wakeup;
}
namespace quillhaven::state::tab_state {
struct Toast;
}
namespace quillhaven::data::game_data {
struct SharedBuild;
}
namespace quillhaven::replay::assets {
struct LockedAssetCache;
}
namespace quillhaven::app::clipboard {
class ClipboardPort;
}
namespace quillhaven_config::settings {
template <class T>
struct Guarded;
struct WindowSettings;
enum class WindowKind;
}  // namespace quillhaven_config::settings

namespace quillhaven::replay::window {

using Flag = std::shared_ptr<std::atomic<bool>>;
inline Flag make_flag(bool value) { return std::make_shared<std::atomic<bool>>(value); }

using IconSet = krev_minimap_renderer::assets::IconSet;
using SharedIconSet = std::shared_ptr<const IconSet>;
using RgbaImage = krev_minimap_renderer::RgbaImage;
using GameFonts = krev_minimap_renderer::FontSet;
using ExportProgress = krev_minimap_renderer::video::VideoProgress;
using TimelineEvent = krev_replay_insights::timeline::TimelineEvent;
using KeyBindings = std::vector<quillhaven_viewmodel::controls::KeyBindingSection>;

// A map's metadata: the side of the square map in world units.
struct MapInfo {
  std::int32_t space_size = 0;
  friend bool operator==(const MapInfo&, const MapInfo&) = default;
};

// The eleven icon sets of a build, in the order the asset cache is asked for them, and the map image.
struct RendererAssets {
  SharedIconSet ships, planes, buildings, consumables, ribbons, subribbons, death_causes, powerups, crew_skills,
      modernizations, signal_flags;
  std::shared_ptr<const RgbaImage> map_image;  // none: no usable map image
};

// The recording player's ship silhouette, white with the game's alpha.
struct Silhouette {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::vector<std::uint8_t>> rgba;
};

struct RendererLoadStatus {
  struct Loading {};
  struct Ready {};
  struct Failed {
    std::string text;
  };
  std::variant<Loading, Ready, Failed> value;

  bool loading() const { return std::holds_alternative<Loading>(value); }
  bool ready() const { return std::holds_alternative<Ready>(value); }
  const std::string* failed() const {
    const auto* failed = std::get_if<Failed>(&value);
    return failed != nullptr ? &failed->text : nullptr;
  }
  static RendererLoadStatus make_ready() { return {Ready{}}; }
  static RendererLoadStatus failed_with(std::string text) { return {Failed{std::move(text)}}; }
};

// Asks the GUI to draw a window again; safe from any thread.
// The program's one renderer asset cache behind its mutex.
using AssetCacheHandle = std::shared_ptr<assets::LockedAssetCache>;

using RepaintRequest = std::function<void()>;

// The battle data that a window shares with its armor-view requests; the playback owns it.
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

// A collaboration replay that the window has told its session about.
struct SessionAnnouncement {
  std::optional<std::string> display_name;
  std::optional<std::string> map_id;
  std::optional<session_steps::MapImage> map_image;
};

// What a window shares with its playback thread, its show and, for session windows, the session. One lock
// guards the whole record; hold it only to copy values in or out.
struct RendererSharedState {
  std::array<std::uint64_t, 2> timeline_extent{};  // a 128-bit summary value, low word first
  std::optional<std::uint64_t> session_replay_id;  // present: wired to a collaboration session
  session_steps::Sender<SessionFrame> session_frame_tx;
  // Frames a joined session delivers to a session window; the show drains it every frame.
  std::shared_ptr<session_steps::Receiver<SessionFrame>> frame_rx;
  // The replay's announcement, once, and the annotation syncs after an undo.
  session_steps::Sender<session_steps::SessionCommand> session_header_tx;
  // The window's own edits (annotations, pings, overrides, display toggles, its silhouette).
  session_steps::Sender<session_steps::SessionAction> session_action_tx;
  std::vector<SharedArmorBridge> armor_bridges;
  // Set before every seek and when armor viewers change, so the playback resyncs the armor bridges.
  Flag armor_sync_flag = make_flag(false);
  std::optional<RendererFrame> frame;
  std::shared_ptr<const std::vector<TimelineEvent>> timeline_events;  // none until the timeline pass ends
  std::optional<std::uint64_t> self_team;  // the recording player's team, written with the timeline
  std::optional<std::string> player_name;
  std::shared_ptr<const GameFonts> game_fonts;
  std::shared_ptr<const KeyBindings> key_bindings;
  std::optional<std::string> game_version;
  std::optional<std::string> replay_name;
  std::optional<std::string> map_name;
  Silhouette self_silhouette;
  RendererLoadStatus load_status;
  std::optional<float> timeline_clock;
  std::optional<float> end_clock;
  std::optional<std::uint32_t> self_entity_id;
  std::optional<MapInfo> map_extent;
  krev_minimap_renderer::MinimapOptions render_options;
  Flag frame_cancel = make_flag(false);
  PlayerBuilds player_builds;
  std::set<std::uint64_t> self_player_ids;
  std::optional<RendererAssets> assets;
  RepaintRequest repaint_context;  // set on the window's first show
  std::shared_ptr<const ShipHitIndex> armor_bridge_index;
  std::array<std::uint64_t, 4> session_versions{};  // display options, annotations, ranges, trails
  std::shared_ptr<session_steps::SessionState> session;
  float speed = 20.0F;
  float timeline_origin = 0.0F;
  bool playing = false;
  bool show_dead_ships = true;
  bool fonts_installed = false;
  bool debug_mode = false;

  // The window's side of its collaboration session.
  bool session_header_sent = false;  // the session has been told about the replay
  SessionAnnouncement announcement;
  bool needs_repaint = false;  // true while the playback runs
  std::vector<ArmorViewRequest> armor_view_requests;
  // The playback's battle, handed to the armor views that the map's context menu asks for.
  std::shared_ptr<const BattleShips> battle_ships;
};
using SharedState = util::threads::Shared<RendererSharedState>;

// The zoom and pan of a map view.
struct MapViewState {
  std::array<float, 2> pan{};  // zoomed map units
  float zoom = 1.0F;           // 1 = the whole map; kept within 1 to 10
};

// A map ping; it fades out after one second.
struct MapPing {
  std::array<float, 2> position{};
  double placed_at = 0.0;  // GUI time, seconds
  std::array<std::uint8_t, 3> colour{255, 255, 255};
  std::optional<std::uint64_t> user_id;  // none for a ping of this window
};

// The six self-range toggles in the order detection, main battery, secondary, torpedo, radar, hydro: the
// checkbox rows and the range filter index them; the layer keeps them as `RangeFlags`.
using SelfRanges = std::array<bool, 6>;
using RangeFlags = qh_collab_ui::RangeFlags;
// Per-ship range circles, an entry only while one of its flags is on.
using RangeOverrides = std::map<std::uint32_t, RangeFlags>;

constexpr SelfRanges self_ranges(const RangeFlags& f) {
  return {f.detection, f.main_battery, f.secondary_battery, f.torpedo, f.radar, f.hydro};
}
constexpr RangeFlags range_flags(const SelfRanges& r) {
  return {.detection = r[0],
          .main_battery = r[1],
          .secondary_battery = r[2],
          .torpedo = r[3],
          .radar = r[4],
          .hydro = r[5]};
}
std::map<std::uint32_t, SelfRanges> self_range_overrides(const RangeOverrides& overrides);

// The ship a right click on the map picked.
struct ContextTarget {
  std::uint32_t entity_id = 0;
  std::optional<std::string> player_name;
  friend bool operator==(const ContextTarget&, const ContextTarget&) = default;
};

// The window's annotation layer: its annotations with ids and owners, the tool, and what the map's context
// menu changed (`context_ship`, `trail_names` hidden, `range_overrides`, `pending_range_flags` waiting for the
// recording player's ship to be known).
using Annotations = qh_collab_ui::AnnotationLayer;

// What a local window keeps of its replay so that a video export can run it again.
struct PlaybackSource {
  std::vector<std::uint8_t> meta_json;
  std::vector<std::uint8_t> packet_data;
  std::vector<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> merge_replays;
  std::vector<std::uint8_t> map_name;
  std::string timestamp;  // "%Y-%m-%d_%H-%M-%S" or an export's output name
  std::shared_ptr<data::game_data::SharedBuild> game_data;
  AssetCacheHandle asset_cache;
  float duration_hint = 0.0F;
};

using WindowSizes = std::shared_ptr<quillhaven_config::settings::Guarded<
    std::map<quillhaven_config::settings::WindowKind, quillhaven_config::settings::WindowSettings>>>;

// Filled by the window's show and map view, which own their contents.
struct RendererTextures;
}  // namespace quillhaven::replay::window

namespace quillhaven::replay::view {
struct MapViewSlot;
struct PendingExport;
}  // namespace quillhaven::replay::view
namespace quillhaven::replay::view {
struct MapViewPorts;
}  // namespace quillhaven::replay::view
namespace quillhaven::replay::window {

// One open replay renderer window.
struct ReplayRendererWindow {
  state::render_options::SavedRenderOptions saved_options;
  CommandSender command_tx = command_channel().first;
  std::string title;
  // Tells windows with equal titles apart; the ImGui window id is built from it, never from the title.
  std::uint64_t viewport_id = 0;
  Flag open = make_flag(true);
  SharedState shared = util::threads::make_shared_locked<RendererSharedState>();
  util::threads::Shared<std::shared_ptr<RendererTextures>> textures =
      util::threads::make_shared_locked<std::shared_ptr<RendererTextures>>();
  util::threads::Shared<std::shared_ptr<view::MapViewSlot>> map_view_slot =
      util::threads::make_shared_locked<std::shared_ptr<view::MapViewSlot>>();
  util::threads::Shared<std::vector<state::tab_state::Toast>> toasts;
  Flag export_running = make_flag(false);
  util::threads::Shared<std::optional<ExportProgress>> export_progress =
      util::threads::make_shared_locked<std::optional<ExportProgress>>();
  util::threads::Shared<MapViewState> map_transform = util::threads::make_shared_locked<MapViewState>();
  util::threads::Shared<double> controls_last_active = util::threads::make_shared_locked<double>(0.0);
  util::threads::Shared<Annotations> annotations = util::threads::make_shared_locked<Annotations>();
  util::threads::Shared<std::vector<MapPing>> pings = util::threads::make_shared_locked<std::vector<MapPing>>();
  Flag app_flag = make_flag(false);
  util::threads::Shared<std::shared_ptr<view::PendingExport>> pending_export =
      util::threads::make_shared_locked<std::shared_ptr<view::PendingExport>>();
  Flag prefer_cpu_encoder = make_flag(false);
  util::threads::Shared<std::optional<krev_minimap_renderer::encoder::VideoCodec>> video_codec =
      util::threads::make_shared_locked<std::optional<krev_minimap_renderer::encoder::VideoCodec>>();
  Flag include_pre_battle = make_flag(false);
  util::threads::Shared<std::optional<double>> speed_multiplier =
      util::threads::make_shared_locked<std::optional<double>>();
  WindowSizes window_sizes;
  std::shared_ptr<util::threads::Wakeup> save_notify;
  std::shared_ptr<const PlaybackSource> source;  // none for a session window
  // What the map view reaches of subsystems outside the window (frame painter, zoom, annotations).
  std::shared_ptr<const view::MapViewPorts> view_ports;

  // Options the show wants written back to the settings ("Save Defaults").
  util::threads::Shared<std::optional<state::render_options::SavedRenderOptions>> pending_render_options =
      util::threads::make_shared_locked<std::optional<state::render_options::SavedRenderOptions>>();
  Flag suppress_gpu_encoder_warning = make_flag(false);
  // Where a video export to the clipboard hands its file; the GUI thread applies it.
  std::shared_ptr<app::clipboard::ClipboardPort> clipboard;
  // Draws the window; the program calls it once per frame while `open` is set.
  std::function<void()> show;
};
using RendererWindowList = util::threads::Shared<std::vector<std::shared_ptr<ReplayRendererWindow>>>;

}  // namespace quillhaven::replay::window
