#pragma once
// The realtime armor viewer: one ship of a playing replay, its armor model, and the salvos that hit it as
// the replay's playback thread publishes them through an armor bridge. Each shell carries the outcome the
// game server recorded and, once analysed, the program's own reading of its path through the armor.

#include "dovuzeruro/ballistics/ballistics.hpp"
#include "quillhaven/armor_common/armor_viewer_state/armor_pane.hpp"
#include "quillhaven/armor_common/armor_viewer_state/armor_viewer_state.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/replay/realtime_armor_viewer/analysis.hpp"
#include "quillhaven/replay/window/messages.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven/util/threads/wakeup.hpp"
#include "quillhaven_config/settings/store.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven::replay::realtime_armor_viewer {

namespace cfg = quillhaven_config::settings;
using dovuzeruro::ballistics::ShellParams;
using window::ArmorEvent;
using window::BridgePlayer;
using window::EntityId;
using window::ParamId;

// A salvo's identity in the list: its salvo id.
struct SalvoKey {
  std::uint32_t salvo_id = 0;
  friend auto operator<=>(const SalvoKey&, const SalvoKey&) = default;
};

struct SalvoShell {
  std::optional<std::uint64_t> trajectory;  // none: not analysed yet
  std::optional<ShellAnalysis> analysis;
  HitOutcome outcome;
  std::optional<float> target_roll;
  std::optional<float> target_yaw;
  std::optional<float> server_angle;
  std::uint32_t shot_id = 0;
  float time = 0.0F;     // game seconds
  float range_m = 0.0F;  // horizontal, from the shell's origin
};

struct SalvoGroup {
  std::string attacker_name;  // "Unknown" when the attacker is not in the roster
  std::string shell_label;
  ShellParams shell;
  std::vector<SalvoShell> shells;  // arrival order
  SalvoKey key;
  float first_time = 0.0F;
  float last_time = 0.0F;  // the greatest shell time, in the total order of f32
};
// The incoming-fire rows name a salvo and its shells so.
using IncomingSalvo = SalvoGroup;
using IncomingShell = SalvoShell;

struct AllEnemies {
  friend bool operator==(const AllEnemies&, const AllEnemies&) = default;
};
struct OnlyAttacker {
  EntityId id{};
  friend bool operator==(const OnlyAttacker&, const OnlyAttacker&) = default;
};
using AttackerFilter = std::variant<AllEnemies, OnlyAttacker>;

// Nothing, one hit of a salvo, or a whole salvo.
struct SelectedShell {
  SalvoKey key;
  std::uint64_t hit_id = 0;
  friend bool operator==(const SelectedShell&, const SelectedShell&) = default;
};
struct SelectedSalvo {
  SalvoKey key;
  friend bool operator==(const SelectedSalvo&, const SelectedSalvo&) = default;
};
using SalvoSelection = std::variant<std::monostate, SelectedShell, SelectedSalvo>;

// What a click in the salvo log asked for this frame: a shell with a trajectory toggles its selection, one
// without is picked by its position in the salvo.
struct ToggleShell {
  std::uint64_t hit_id = 0;
  SalvoKey key;
};
struct PickShell {
  std::size_t index = 0;
  SalvoKey key;
};
using ShellClick = std::variant<std::monostate, ToggleShell, PickShell>;

// The followed ship.
struct ArmorTarget {
  EntityId entity_id{};
  std::uint64_t team_id = 0;
  dovuzeruro::game_params::SharedParam vehicle;
};

using LoadClock = std::function<std::chrono::steady_clock::time_point()>;
struct ShellDetailCache;

// One open viewer; shared behind its lock by the frame's viewer list and its window.
struct RealtimeArmorViewer {
  armor_common::armor_viewer_state::ArmorPane pane;
  std::shared_ptr<const std::string> title;
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<cfg::Guarded<cfg::WindowSizes>> window_sizes;
  std::shared_ptr<util::threads::Wakeup> persist_signal;

  window::SharedArmorBridge bridge;
  std::optional<window::CommandSender> playback_commands;
  data::game_data::SharedBuildData game_data;  // of the replay's build
  ArmorTarget target;
  // What a load reads and an install needs: the build's ship assets, the pane's GPU side and the GUI
  // context the window draws in.
  armor_common::armor_viewer_state::SharedShipAssets assets;
  std::shared_ptr<armor_common::ship_loading::PaneScene> scene;
  util::ui_channel::GuiHandle gui;
  armor_common::ship_loading::ShipLoadJob load_job;  // empty: the real ship build
  LoadClock clock;                                   // empty: the steady clock

  // A first load that failed is tried again after a pause that doubles up to a limit, never every frame.
  std::uint32_t failed_loads = 0;
  std::optional<std::chrono::steady_clock::time_point> next_load_at;

  std::vector<BridgePlayer> attackers;  // the roster's other team, in roster order
  std::set<ParamId> main_battery_shells;
  std::map<ParamId, std::optional<ShellParams>> shell_cache;
  std::vector<SalvoGroup> salvos;  // order of creation
  std::map<SalvoKey, std::size_t> salvo_index;
  AttackerFilter attacker_filter = AllEnemies{};
  SalvoSelection selection;
  bool show_secondaries = false;
  bool auto_scroll = true;
  float auto_scroll_clock = 0.0F;
  std::uint64_t seen_generation = 0;
  std::uint64_t cursor = 0;  // records of the bridge's events taken in
  std::shared_ptr<const window::ShipHitHistory> ship_hits;
  // The analysed shells' arcs and overlay drawing; the wiring fills the drawing port.
  armor_common::shots::ShotPorts shot_ports;
  // The selected shell's detail texts, kept while the same path is shown.
  std::shared_ptr<ShellDetailCache> details_cache;

  bool ship_loaded = false;  // set by the first installed model, never cleared
  bool roster_ingested = false;
  bool selection_changed = false;
  bool needs_repaint = true;
  bool history_ingested = false;
  bool repaint_parent_once = false;
  float side_panel_width = 250.0F;  // points; the side panel's edge drags it
  std::string window_label;         // ImGui's name of the window, made at its first show
};
using RealtimeArmorHandle = util::threads::Shared<RealtimeArmorViewer>;

// "Armor Viewer — ", the ship's name, a blank and the player's name in parentheses.
std::string realtime_armor_title(std::string_view ship_name, std::string_view player_name);

// ---- The per-frame update

// Once per drawn frame, with the viewer locked: starts and takes up the ship load, then takes in the
// roster, the hit history and the bridge's new events.
void update(RealtimeArmorViewer& viewer);
// The pause before load attempt `failed_loads` + 1.
std::chrono::milliseconds load_retry_delay(std::uint32_t failed_loads);
// Forgets every ingested hit; the next update takes the history and the bridge's events in again.
void reset(RealtimeArmorViewer& viewer);
// The cached shell of a hit the filters keep, null when the hit is dropped; the intake reads it in place,
// without a copy per hit. Valid until the viewer's shell cache changes.
const ShellParams* shell_for_hit(RealtimeArmorViewer& viewer, const ArmorEvent& hit,
                                 const std::vector<BridgePlayer>& roster);
void add_hit_to_salvo(RealtimeArmorViewer& viewer, const ArmorEvent& hit, const ShellParams& shell, float range_m,
                      std::optional<std::uint64_t> trajectory, std::optional<ShellAnalysis> analysis,
                      HitOutcome outcome, const std::vector<BridgePlayer>& roster);
// One shell of a batch of live events: its first event, the exit event of an overpenetration (the last
// one), and the server's outcome (an overpenetration when the first event is the exit).
struct PairedHit {
  const ArmorEvent* primary = nullptr;  // into the batch
  std::optional<ArmorEvent> exit;
  HitOutcome outcome;
};
// The shells of a batch keyed by attacker and shot id, in the order their keys first appear.
std::vector<PairedHit> pair_by_shell(const std::vector<ArmorEvent>& events);
// Starts a "load-ship-model" job for the target; a previous job's result is dropped.
void start_ship_load(RealtimeArmorViewer& viewer);

}  // namespace quillhaven::replay::realtime_armor_viewer
