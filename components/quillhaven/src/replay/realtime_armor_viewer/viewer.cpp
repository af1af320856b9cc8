/*
 * Keeps one ship's armor viewer in step with a replay: update takes in the roster, drives the
 * model load with its retries, and then turns bridge hits into salvo groups. Hits come either from
 * a ready-made history, taken in once, or from live events read past a cursor. What is needed is
 * copied out of the bridge inside its callback and worked on afterwards. Groups live in salvos,
 * with salvo_index holding their positions, so the two must change together. reset drops the
 * groups, while forget_analysis keeps them and drops only arcs and analyses.
 */
#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"

#include "quillhaven/armor_common/shots/shots.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <shared_mutex>
#include <source_location>
#include <utility>

namespace quillhaven::replay::realtime_armor_viewer {

namespace {

namespace av = armor_common::armor_viewer_state;
namespace sl = armor_common::ship_loading;
namespace gp = dovuzeruro::game_params;
using HitKind = dovuzeruro::rpc::ShellHitTypeKind;

std::shared_ptr<spdlog::logger> log() { return krev_core::logging::get("quillhaven::replay::realtime_armor_viewer"); }

// Updates of every viewer while its model is not there; the tick line is written every hundredth.
std::atomic<std::uint64_t> unloaded_ticks{0};

constexpr std::chrono::milliseconds kFirstRetry{1000};
constexpr std::chrono::milliseconds kLongestRetry{30000};

// Installs without GPU meshes when the window gave no scene.
class NoScene final : public sl::PaneScene {
 public:
  void build_overlay_lines(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void rebuild_hull_meshes(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void draw_overlays(av::ArmorPane&) override {}
};

// Retry times are set and compared with this one source, so a clock supplied by the viewer governs
// the whole backoff.
std::chrono::steady_clock::time_point now(const RealtimeArmorViewer& viewer) {
  return viewer.clock ? viewer.clock() : std::chrono::steady_clock::now();
}

// The shared lock covers only the copying of the pointer; the caller then works on its own
// reference without holding it. The result may be null, and callers must check.
std::shared_ptr<gp::GameMetadataProvider> provider(const RealtimeArmorViewer& viewer) {
  if (!viewer.game_data) return nullptr;
  std::shared_lock lock(viewer.game_data->lock);
  return viewer.game_data->data.game_metadata;
}

// Unlike a plain >, this orders every pair of floats: a positive NaN ranks above infinity and +0
// above -0.
bool greater_in_total_order(float a, float b) { return std::strong_order(a, b) == std::strong_ordering::greater; }

// Horizontal metres from the origin of the hit's own shot to the hit; 0 when the salvo does not list it.
float range_to_origin(const ArmorEvent& hit) {
  if (!hit.salvo) return 0.0F;
  for (const window::SalvoShot& shot : hit.salvo->shots) {
    if (shot.shot_id != hit.shot_id) continue;
    // Height is left out. Offsets of 30 and 40 give 50, and times 30 that is 1500 m.
    const float dx = shot.origin[0] - hit.position[0];
    const float dz = shot.origin[2] - hit.position[2];
    return std::sqrt(dx * dx + dz * dz) * 30.0F;
  }
  return 0.0F;
}

const BridgePlayer* roster_entry(const std::vector<BridgePlayer>& roster, EntityId id) {
  for (const BridgePlayer& player : roster) {
    if (player.entity_id == id) return &player;
  }
  return nullptr;
}

// Arcs drawn for the shells so far and the analyses behind them; the groups stay.
void forget_analysis(RealtimeArmorViewer& viewer) {
  // The pane's arcs and the shells' trajectory numbers go together, or a shell would name an arc
  // that is no longer drawn. The cursor and history_ingested stay as they are, so no hit is read
  // again.
  armor_common::shots::clear_trajectories(viewer.pane);
  viewer.pane.viewport.needs_redraw = true;
  for (SalvoGroup& group : viewer.salvos) {
    for (SalvoShell& shell : group.shells) {
      shell.trajectory.reset();
      shell.analysis.reset();
    }
  }
  viewer.selection = {};
  viewer.selection_changed = false;
}

void take_in_roster(RealtimeArmorViewer& viewer) {
  std::vector<BridgePlayer> roster =
      viewer.bridge->with([](const window::ArmorBridge& bridge) { return bridge.roster; });
  // Returns before roster_ingested is set, so an empty roster is asked for again on the next
  // update.
  if (roster.empty()) return;
  // Attackers are the players of a team other than the target's. The shell set below is gathered
  // from the whole roster, both teams included.
  viewer.attackers.clear();
  for (const BridgePlayer& player : roster) {
    if (player.team_id != viewer.target.team_id) viewer.attackers.push_back(player);
  }
  if (const auto metadata = provider(viewer)) {
    for (const BridgePlayer& player : roster) {
      // A player may have no vehicle, or a parameter that is not a Vehicle; get_if gives null for
      // the latter.
      const auto* vehicle = player.vehicle ? std::get_if<gp::Vehicle>(&player.vehicle->data) : nullptr;
      if (vehicle == nullptr || !vehicle->config_data) continue;
      for (const std::string& name : vehicle->config_data->main_battery_ammo) {
        if (const auto shell = metadata->game_param_by_name(name); shell && *shell) {
          viewer.main_battery_shells.insert((*shell)->id);
        }
      }
    }
  }
  viewer.roster_ingested = true;
  viewer.needs_repaint = true;
}

void take_in_history(RealtimeArmorViewer& viewer, const std::vector<BridgePlayer>& roster) {
  // Live events grouped before the history came are among its records.
  if (!viewer.salvos.empty()) reset(viewer);
  // Needs ship_hits to be set. The reference survives the reset above, which leaves ship_hits
  // alone.
  const window::ShipHitHistory& history = *viewer.ship_hits;
  for (const window::ShipHitRecord& record : history.hits) {
    const ShellParams* shell = shell_for_hit(viewer, record.event, roster);
    if (shell == nullptr) continue;
    // History hits get neither a trajectory nor an analysis here; the range comes from the shot's
    // origin instead.
    add_hit_to_salvo(viewer, record.event, *shell, range_to_origin(record.event), std::nullopt, std::nullopt,
                     HitOutcome::from_hit_type(record.event.hit_type), roster);
  }
  // Must come after the reset above, which clears this flag; left false, the history would be
  // taken in again on the next update.
  viewer.history_ingested = true;
  viewer.needs_repaint = true;
  log()->info("RealtimeArmorViewer: ingested {} pre-computed hits into {} salvo groups", history.hits.size(),
              viewer.salvos.size());
}

void take_in_live(RealtimeArmorViewer& viewer, const std::vector<ArmorEvent>& events,
                  const std::vector<BridgePlayer>& roster) {
  // The pairs point into events, so that vector must stay unchanged for the whole loop.
  for (const PairedHit& entry : pair_by_shell(events)) {
    const ShellParams* shell = shell_for_hit(viewer, *entry.primary, roster);
    if (shell == nullptr) continue;
    std::optional<AnalyzedHit> analyzed = analyze_hit(viewer, *entry.primary, entry.exit, *shell, entry.outcome);
    if (analyzed) {
      add_hit_to_salvo(viewer, *entry.primary, *shell, analyzed->range_m, analyzed->trajectory,
                       std::move(analyzed->analysis), entry.outcome, roster);
    } else {
      // A hit that could not be analysed still joins its salvo, with a range worked out from the
      // shot's origin.
      add_hit_to_salvo(viewer, *entry.primary, *shell, range_to_origin(*entry.primary), std::nullopt, std::nullopt,
                       entry.outcome, roster);
    }
    viewer.needs_repaint = true;
  }
}

// Starts the first load, and again after a failed one once its pause is over.
void drive_load(RealtimeArmorViewer& viewer) {
  // Read once, so the check for a due retry and the next retry time rest on the same moment.
  const auto at = now(viewer);
  if (!viewer.ship_loaded && !viewer.pane.load_results && !viewer.pane.loading &&
      (!viewer.next_load_at || at >= *viewer.next_load_at)) {
    start_ship_load(viewer);
    viewer.needs_repaint = true;
  }
  if (viewer.pane.loading) viewer.needs_repaint = true;

  // Noted after a possible start and before polling, because the poll may end the load; comparing
  // the two states tells a finished load from none at all.
  const bool was_loading = viewer.pane.loading;
  NoScene no_scene;
  sl::PaneScene& scene = viewer.scene ? *viewer.scene : no_scene;
  if (sl::poll_pane_results(viewer.pane, scene, viewer.gui)) {
    viewer.ship_loaded = true;
    viewer.needs_repaint = true;
    viewer.failed_loads = 0;
    viewer.next_load_at.reset();
    const auto& ship = *viewer.pane.loaded;
    // The bounds are logged only when they are in order on the first axis, which leaves out an
    // inverted or NaN box.
    if (ship.bounds_min[0] <= ship.bounds_max[0]) {
      log()->debug(
          "RealtimeArmorViewer: ship loaded \u2014 bounds min=[{:.1f},{:.1f},{:.1f}] max=[{:.1f},{:.1f},{:.1f}]",
          ship.bounds_min[0], ship.bounds_min[1], ship.bounds_min[2], ship.bounds_max[0], ship.bounds_max[1],
          ship.bounds_max[2]);
    }
  } else if (was_loading && !viewer.pane.loading && !viewer.ship_loaded) {
    // The install logged the failure; the next attempt waits, and a repaint comes when it may start.
    const auto pause = load_retry_delay(viewer.failed_loads);
    ++viewer.failed_loads;
    viewer.next_load_at = at + pause;
    if (viewer.gui) viewer.gui->request_repaint_after(pause, std::source_location::current());
    log()->debug("RealtimeArmorViewer: ship load failed, next attempt in {} ms", pause.count());
  }
}

}  // namespace

std::string realtime_armor_title(std::string_view ship_name, std::string_view player_name) {
  std::string title = "Armor Viewer \u2014 ";
  title += ship_name;
  title += " (";
  title += player_name;
  title += ")";
  return title;
}

// A hit type that is not recognised becomes Other and keeps its own name as text, so it can still
// be shown. Both overpenetration types map to the same kind.
HitOutcome HitOutcome::from_hit_type(const dovuzeruro::rpc::ShellHitType& type) {
  const auto known = type.known();
  if (!known) return {Kind::Other, std::string(type.name())};
  switch (*known) {
    case HitKind::SHELL_HIT_TYPE_NORMAL: return {Kind::Penetration, {}};
    case HitKind::SHELL_HIT_TYPE_MAJORHIT: return {Kind::Citadel, {}};
    case HitKind::SHELL_HIT_TYPE_RICOCHET: return {Kind::Ricochet, {}};
    case HitKind::SHELL_HIT_TYPE_NOPENETRATION: return {Kind::Shatter, {}};
    case HitKind::SHELL_HIT_TYPE_OVERPENETRATION:
    case HitKind::SHELL_HIT_TYPE_EXIT_OVERPENETRATION: return {Kind::Overpenetration, {}};
    case HitKind::SHELL_HIT_TYPE_UNDERWATER: return {Kind::Underwater, {}};
    case HitKind::SHELL_HIT_TYPE_NONE: return {Kind::Other, "None"};
  }
  return {Kind::Other, std::string(type.name())};
}

// Doubles from one second up to the cap: 1, 2, 4, 8 and 16 s, then 30 s, since 32 s is cut down.
// The loop ends once the cap is reached, so a large count cannot overflow the pause.
std::chrono::milliseconds load_retry_delay(std::uint32_t failed_loads) {
  auto pause = kFirstRetry;
  for (std::uint32_t i = 0; i < failed_loads && pause < kLongestRetry; ++i) pause *= 2;
  return std::min(pause, kLongestRetry);
}

// Call once per frame. The roster goes first because it fills main_battery_shells, which
// shell_for_hit uses to tell secondaries apart.
void update(RealtimeArmorViewer& viewer) {
  if (viewer.bridge && !viewer.roster_ingested) take_in_roster(viewer);
  drive_load(viewer);

  // Hits wait in the bridge until a model is there to place them on; a reload holds them too.
  const bool model_ready = viewer.ship_loaded && !viewer.pane.loading;
  if (!model_ready) {
    if (viewer.bridge && !viewer.ship_hits) {
      viewer.ship_hits = viewer.bridge->with([](const window::ArmorBridge& bridge) { return bridge.ship_hits; });
    }
    if (!viewer.ship_loaded) {
      // fetch_add returns the value before the addition, so the very first tick is logged as #0.
      const std::uint64_t tick = unloaded_ticks.fetch_add(1);
      if (tick % 100 == 0) {
        log()->debug("RealtimeArmorViewer: tick #{} \u2014 ship not loaded yet (loading={})", tick,
                     viewer.pane.loading);
      }
    }
  } else if (viewer.bridge) {
    // One look at the bridge per frame: its history, a new delivery, a backward seek, new events.
    bool seek = false;
    bool take_history = false;
    std::optional<std::uint64_t> old_generation;
    std::uint64_t count = 0;
    float clock = 0.0F;
    // Worked on as a local because reset sets viewer.cursor to 0. It is written back only after
    // the seek and history steps, which would otherwise wipe the new position.
    std::uint64_t cursor = viewer.cursor;
    std::vector<ArmorEvent> fresh;
    std::vector<BridgePlayer> roster;
    viewer.bridge->with([&](const window::ArmorBridge& bridge) {
      if (!viewer.ship_hits && bridge.ship_hits) viewer.ship_hits = bridge.ship_hits;
      count = bridge.events.size();
      if (bridge.generation != viewer.seen_generation) {
        old_generation = viewer.seen_generation;
        clock = bridge.clock;
        viewer.seen_generation = bridge.generation;
        // Fewer events than were already read means the replay went back. With a cursor of 120 and
        // 40 events left, the cursor becomes 40 if the history is in, or 0 so that all 40 are read
        // again into fresh groups.
        if (viewer.cursor > count) {
          seek = true;
          cursor = viewer.history_ingested ? count : 0;
        }
      }
      // The history replaces the live events so far, so the cursor jumps to their end and none are
      // copied. The roster is copied only when there are hits to match with it.
      if (viewer.ship_hits && !viewer.history_ingested) {
        take_history = true;
        if (!viewer.ship_hits->hits.empty()) roster = bridge.roster;
        cursor = count;
      } else if (!viewer.ship_hits && count > cursor) {
        // count > cursor, checked above, keeps this range valid and not empty.
        fresh.assign(bridge.events.begin() + static_cast<std::ptrdiff_t>(cursor), bridge.events.end());
        roster = bridge.roster;
        cursor = count;
      }
    });
    if (old_generation) {
      log()->debug("RealtimeArmorViewer: generation changed {} -> {} | bridge hits={} cursor={} clock={:.1f}s",
                   *old_generation, viewer.seen_generation, count, viewer.cursor, clock);
    }
    if (seek) {
      log()->debug("RealtimeArmorViewer: seek detected, resetting live-edge state");
      // Groups built from the history outlast a seek and lose only their analyses. Groups built
      // from live events are dropped, as those events are read again from the start.
      if (viewer.history_ingested) {
        forget_analysis(viewer);
      } else {
        reset(viewer);
      }
      viewer.needs_repaint = true;
    }
    if (take_history) take_in_history(viewer, roster);
    viewer.cursor = cursor;
    // Once the history is in, it holds every hit: live events would count them twice.
    if (!fresh.empty()) take_in_live(viewer, fresh, roster);
  }

  if (viewer.needs_repaint) log()->trace("needs repaint");
}

// Joins events of the same attacker and shot id into one entry, in order of first appearance. A
// NORMAL event followed by an EXIT_OVERPENETRATION gives one entry with outcome Penetration and
// the exit attached. Each entry points into events, so the caller must keep that vector alive and
// unchanged.
std::vector<PairedHit> pair_by_shell(const std::vector<ArmorEvent>& events) {
  std::vector<PairedHit> entries;
  std::map<std::pair<EntityId, std::uint32_t>, std::size_t> by_shell;
  for (const ArmorEvent& event : events) {
    const bool is_exit = event.hit_type == HitKind::SHELL_HIT_TYPE_EXIT_OVERPENETRATION;
    // Stores the position the new entry will get, so nothing may be added to entries between this
    // and the push_back below.
    const auto [found, fresh] = by_shell.try_emplace({event.attacker, event.shot_id}, entries.size());
    if (!fresh) {
      // A later event of a known shell counts only as its exit; other repeats are skipped, and the
      // outcome stays that of the first event.
      if (is_exit) entries[found->second].exit = event;
      continue;
    }
    entries.push_back(
        {&event, std::nullopt,
         is_exit ? HitOutcome{HitOutcome::Kind::Overpenetration, {}} : HitOutcome::from_hit_type(event.hit_type)});
  }
  return entries;
}

// Drops groups, arcs and selection and starts reading from the first event. The roster, shell
// cache and ship_hits stay, so if a history is there the next update with a model ready takes it
// in again.
void reset(RealtimeArmorViewer& viewer) {
  armor_common::shots::clear_trajectories(viewer.pane);
  viewer.pane.viewport.needs_redraw = true;
  viewer.salvos.clear();
  viewer.salvo_index.clear();
  viewer.cursor = 0;
  viewer.selection = {};
  viewer.selection_changed = false;
  viewer.history_ingested = false;
}

// Returns null for a hit to leave out: wrong attacker, no salvo, no known ballistics, or a
// secondary shell while those are hidden. Otherwise the pointer refers to the entry in
// shell_cache.
const ShellParams* shell_for_hit(RealtimeArmorViewer& viewer, const ArmorEvent& hit,
                                 const std::vector<BridgePlayer>& roster) {
  // A chosen attacker is matched by id alone. Without one, the attacker must be in the roster and
  // on another team than the target.
  if (const auto* only = std::get_if<OnlyAttacker>(&viewer.attacker_filter)) {
    if (hit.attacker != only->id) return nullptr;
  } else {
    const BridgePlayer* attacker = roster_entry(roster, hit.attacker);
    if (attacker == nullptr || attacker->team_id == viewer.target.team_id) return nullptr;
  }
  if (!hit.salvo) return nullptr;
  const ParamId ammo = hit.salvo->ammo;
  auto cached = viewer.shell_cache.find(ammo);
  if (cached == viewer.shell_cache.end()) {
    const auto metadata = provider(viewer);
    // A lookup without a result is stored as well, so the metadata is asked once per ammo and not
    // once per hit.
    cached = viewer.shell_cache.emplace(ammo, metadata ? metadata->projectile_ballistics(ammo) : std::nullopt).first;
  }
  if (!cached->second) return nullptr;
  // An empty main battery set means nothing is known to tell shells apart, so no hit is filtered
  // out then.
  if (!viewer.show_secondaries && !viewer.main_battery_shells.empty() && !viewer.main_battery_shells.contains(ammo)) {
    return nullptr;
  }
  return &*cached->second;
}

// Adds the hit to the group with its salvo id, or starts one. Name, label and shell parameters of
// a group come from the hit that opened it.
void add_hit_to_salvo(RealtimeArmorViewer& viewer, const ArmorEvent& hit, const ShellParams& shell, float range_m,
                      std::optional<std::uint64_t> trajectory, std::optional<ShellAnalysis> analysis,
                      HitOutcome outcome, const std::vector<BridgePlayer>& roster) {
  if (!hit.salvo) return;
  // Built in place: the record is large and a group holds many.
  const auto fill = [&](SalvoShell& entry) {
    entry.trajectory = trajectory;
    entry.analysis = std::move(analysis);
    entry.outcome = std::move(outcome);
    if (hit.target_pose) {
      entry.target_roll = hit.target_pose->roll;
      entry.target_yaw = hit.target_pose->yaw;
    }
    if (hit.terminal) entry.server_angle = hit.terminal->impact_angle;
    entry.shot_id = hit.shot_id;
    entry.time = hit.time;
    entry.range_m = range_m;
  };
  const SalvoKey key{hit.salvo->salvo_id};
  if (const auto found = viewer.salvo_index.find(key); found != viewer.salvo_index.end()) {
    SalvoGroup& group = viewer.salvos[found->second];
    // Hits at 12.0, 12.4 and 12.1 leave last_time at 12.4. first_time stays at the first hit
    // added.
    if (greater_in_total_order(hit.time, group.last_time)) group.last_time = hit.time;
    fill(group.shells.emplace_back());
    return;
  }
  // `shell` may be a group's own: the list grows only once the new group is complete.
  SalvoGroup group;
  const BridgePlayer* attacker = roster_entry(roster, hit.attacker);
  group.attacker_name = attacker != nullptr ? attacker->player_name : "Unknown";
  // The translation key is the prefix plus the name in ASCII capitals: a shell named "ap_1" asks
  // for "IDS_AP_1". The plain range check leaves other bytes alone and does not depend on the
  // locale.
  std::string label_key = "IDS_" + shell.name;
  for (char& c : label_key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const auto metadata = provider(viewer);
  std::optional<std::string> label = metadata ? metadata->translate(label_key) : std::nullopt;
  // Falls back to the bare shell name when there is no metadata or no translation.
  group.shell_label = label ? std::move(*label) : shell.name;
  group.shell = shell;
  fill(group.shells.emplace_back());
  group.key = key;
  group.first_time = hit.time;
  group.last_time = hit.time;
  // The size before the push is the position of the new group: with four groups stored, the fifth
  // gets index 4.
  viewer.salvo_index.emplace(key, viewer.salvos.size());
  viewer.salvos.push_back(std::move(group));
}

// Finds the ship's name and parameter index, clears what belongs to the model shown so far, and
// hands the load to load_ship. The name stays empty if the target is not in the roster yet.
void start_ship_load(RealtimeArmorViewer& viewer) {
  std::string ship_name;
  if (viewer.bridge) {
    viewer.bridge->with([&](const window::ArmorBridge& bridge) {
      if (const BridgePlayer* entry = roster_entry(bridge.roster, viewer.target.entity_id)) {
        ship_name = entry->ship_name;
      }
    });
  }
  // The target's own vehicle comes first, then the index the pane already has, then an empty
  // string.
  std::string index = viewer.target.vehicle ? viewer.target.vehicle->index : viewer.pane.ship_param_index.value_or("");
  // The new model takes no arcs of the one shown so far: analyses start again once it is there.
  if (viewer.history_ingested) {
    forget_analysis(viewer);
  } else {
    reset(viewer);
  }
  sl::load_ship(viewer.pane, index, std::move(ship_name), viewer.assets, viewer.pane.hull_lod, viewer.load_job);
}

}  // namespace quillhaven::replay::realtime_armor_viewer
