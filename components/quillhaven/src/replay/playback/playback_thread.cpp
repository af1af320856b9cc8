/*
 * Loads a replay on its own thread and then plays it there. The load copies the game data handles,
 * takes the assets from a cache, parses the recordings, and runs the whole battle once to fix the
 * frame times and gather positions, damage and player facts. All of this is collected in one
 * material object, which is complete before the world factory receives it as const and builds each
 * playback world from it. Expected errors end the load with a failed status, and exceptions are
 * turned into one by the thread's outer function. A count of running threads lets the program wait
 * for them.
 */
#include "quillhaven/replay/playback/playback_thread.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_core/logging.hpp"
#include "krev_minimap_renderer/assets/icons.hpp"
#include "krev_minimap_renderer/assets/map.hpp"
#include "krev_minimap_renderer/canvas/fonts.hpp"
#include "krev_minimap_renderer/export/replay_export.hpp"
#include "krev_minimap_renderer/frame_track/frame_track.hpp"
#include "krev_minimap_renderer/frame_track/merged_source.hpp"
#include "krev_minimap_renderer/renderer/host_tables.hpp"
#include "krev_replay_insights/timeline/timeline.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "quillhaven/replay/playback/cached_assets.hpp"
#include "quillhaven/replay/playback/first_frame.hpp"
#include "quillhaven/replay/window/playback_records.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_viewmodel/controls/key_bindings.hpp"

namespace quillhaven::replay::playback {
namespace {

namespace assets = krev_minimap_renderer::assets;
namespace rw = window;
using krev_battle_world::merged::MergedBattle;
using krev_minimap_renderer::MinimapOptions;
using krev_minimap_renderer::MinimapRenderer;

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = krev_core::logging::get("quillhaven::replay::renderer::playback");
  return logger;
}

void set_status(rw::SharedState& shared, rw::RendererLoadStatus status) {
  shared->with([&](rw::RendererSharedState& s) { s.load_status = std::move(status); });
}

// The pointers refer to elements of `material.merges`, so they are good only until that vector
// changes. Callers use them right away to create a battle.
std::vector<const krev_replays::ReplayFile*> merge_pointers(const PlaybackMaterial& material) {
  std::vector<const krev_replays::ReplayFile*> out;
  for (const auto& replay : material.merges) out.push_back(&replay);
  return out;
}

std::expected<MergedBattle, krev_battle_world::merged::MergeError> build_battle(const PlaybackMaterial& material) {
  const auto merges = merge_pointers(material);
  auto battle = MergedBattle::create(material.provider->entity_specs(), *material.provider, *material.constants,
                                     material.version, material.primary, merges);
  // Done here so that the pre-pass battle and each playback battle are set up alike, before any of
  // them is advanced.
  if (battle) keep_shot_hits(*battle);
  return battle;
}

// Also used for the pre-pass, which runs before the flight times, positions and damage history
// have been gathered. Its renderer therefore works without them, and the playback renderers get
// them filled.
MinimapRenderer make_renderer(const PlaybackMaterial& material, const MinimapOptions& options) {
  MinimapRenderer renderer(material.space_size, material.provider, material.version, options);
  renderer.fonts = material.fonts;
  if (material.silhouette) renderer.set_self_silhouette(*material.silhouette);
  renderer.shot_flight_times = material.flight_times;
  renderer.position_history = material.positions;
  renderer.cached_ships = material.cached_ships;
  renderer.damage_history = material.damage_history;
  return renderer;
}

// The pre-pass's frame builder, which also remembers every ship's maximum health as the battle goes on.
class RosterRecordingBuilder final : public krev_minimap_renderer::WorldFrameBuilder {
 public:
  RosterRecordingBuilder(MinimapRenderer& renderer, krev_minimap_renderer::CachedShipRecords& records)
      : inner_(renderer), records_(records) {}
  void refresh(const krev_battle_world::WorldView& view) override {
    inner_.refresh(view);
    // Runs after each refresh, so the records gather ships over the whole pass and not just from
    // its last state.
    krev_minimap_renderer::remember_ships(records_, view);
  }
  krev_minimap_renderer::DrawCommandList draw_commands(const krev_battle_world::WorldView& view) override {
    return inner_.draw_commands(view);
  }

 private:
  krev_minimap_renderer::RendererFrameBuilder inner_;
  // Refers to the records inside the material, which must therefore outlive this builder.
  krev_minimap_renderer::CachedShipRecords& records_;
};

// One battle together with the renderer that follows it. Both are advanced in the same call and
// belong to each other, so going back in time means replacing the whole object.
class MergedPlaybackWorld final : public PlaybackWorld {
 public:
  MergedPlaybackWorld(std::shared_ptr<const PlaybackMaterial> material, MergedBattle battle, MinimapRenderer renderer)
      : material_(std::move(material)), battle_(std::move(battle)), renderer_(std::move(renderer)) {}

  AdvanceResult advance(float start_clock, float target_clock, float slack, std::vector<ArmorEventBatch>& batches,
                        std::uint64_t& event_cursor, std::atomic<bool>& interrupt) override {
    // The staging works on the caller's batches, so the hits met during the advance are found
    // there afterwards.
    ArmorBatchStaging staging(batches);
    return advance_battle(battle_, renderer_, start_clock, target_clock, slack, staging, event_cursor, interrupt);
  }
  void fill_bridge_rosters(std::span<const SharedArmorBridge> bridges) override {
    // Spares gathering the state of all vehicles when no armor bridge would receive it.
    if (bridges.empty()) return;
    const auto view = battle_.world().view();
    rw::fill_bridge_rosters(battle_.world().battle_players(), rw::gather_vehicle_states(view), *material_->provider,
                            bridges);
  }
  void seed_inventories() override {
    krev_replay_insights::player_build::seed_consumable_inventories_from_facts(battle_.world(), material_->facts,
                                                                               *material_->provider);
  }
  DrawCommands draw(float clock, const MinimapOptions& options, SharedState& shared) override {
    // Options and clock are set again for each drawing, so a changed option needs no new world.
    renderer_.options = options;
    renderer_.clock_override = clock;
    const auto view = battle_.world().view();
    DrawCommands commands = renderer_.draw_commands(view);
    // The player builds in the shared state are brought up to date with each drawn frame, from the
    // same view of the battle.
    rw::refresh_player_builds(*material_->provider, material_->version, shared, battle_.world().battle_players(),
                              rw::gather_vehicle_states(view));
    return commands;
  }
  std::set<std::uint64_t> self_player_ids() const override {
    std::set<std::uint64_t> ids;
    // Compares the name in a recording's header with the names of the players in the battle.
    // Entries without a player are passed over. The primary and each merged recording are looked
    // up, so a replay with two merges can yield three ids. Before the battle has named its
    // players, the set is empty.
    const auto add = [&](const krev_replays::ReplayFile& replay) {
      for (const auto& [entity, player] : battle_.world().battle_players()) {
        if (player && player->initial_state().username == replay.meta.playerName) ids.insert(entity.value());
      }
    };
    add(material_->primary);
    for (const auto& replay : material_->merges) add(replay);
    return ids;
  }
  std::pair<std::size_t, std::size_t> inventory_and_player_counts() override {
    auto& world = battle_.world();
    return {world.view().consumable_slots().size(), world.battle_players().size()};
  }

 private:
  // Shared with the factory and with other worlds made by it, and const, because none of them may
  // change what the others read.
  std::shared_ptr<const PlaybackMaterial> material_;
  MergedBattle battle_;
  MinimapRenderer renderer_;
};

// Every ship's hits and health over the battle, as the armor viewers read them. The pass knows the health
// alone; the largest value of the series stands for the maximum.
rw::ShipHitIndex ship_hit_index(const krev_replay_insights::timeline::ShotsByShip& shots) {
  rw::ShipHitIndex index;
  for (const auto& [ship, record] : shots) {
    // Held by a shared pointer, so a bridge can take over a ship's history without copying all its
    // hits.
    auto history = std::make_shared<rw::ShipHitHistory>();
    history->hits.reserve(record.hits.size());
    for (const auto& [hit, clock] : record.hits) history->hits.push_back({rw::armor_event_from_record(hit), clock});
    // The maximum needs a loop of its own before the entries are written, since the peak can come
    // late. Health values of 40000, 52000 and 30000 are all stored with the maximum 52000.
    // std::fmax passes over a NaN.
    float maximum = 0;
    for (const auto& [clock, health] : record.health_history) maximum = std::fmax(maximum, health);
    for (const auto& [clock, health] : record.health_history) history->health[clock] = {health, maximum};
    index[ship] = std::move(history);
  }
  return index;
}

struct Cloned {
  dovuzeruro::data::BuildVfs vfs;
  std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> provider;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
  std::optional<krev_core::GameVersion> version;  // the asset cache's key
};

// Uses up the inputs: the recordings and the command receiver are moved out, so they cannot be
// read again after this call. Failures found on the way set the load status and return.
void load_and_play(rw::PlaybackInputs& in, LoopClock& clock) {
  rw::SharedState shared = in.shared;
  // 1. Clone what the thread needs under the build's read lock, then let it go.
  std::optional<Cloned> cloned;
  if (in.game_data) {
    std::shared_lock lock(in.game_data->lock);
    const auto& data = in.game_data->data;
    if (data.game_metadata) {
      // When the build has no constants, a shared pointer without an owner refers to the built-in
      // ones. It never frees them, and it lets the rest of the load treat both cases alike.
      cloned = Cloned{data.vfs, data.game_metadata,
                      data.constants ? data.constants
                                     : std::shared_ptr<const dovuzeruro::rpc::GameConstants>(
                                           std::shared_ptr<void>(), &dovuzeruro::rpc::GameConstants::builtin()),
                      data.version};
    }
  }
  // Reached both when no build was given and when the build has no metadata.
  if (!cloned) {
    set_status(shared, rw::RendererLoadStatus::failed_with("Game metadata not loaded"));
    return;
  }
  const std::string map_name(in.map_name.begin(), in.map_name.end());

  // 2-3. Icons, fonts and map from the program's cache (a cache of its own when the window was given none),
  // published while the cache is still held.
  auto cache = in.asset_cache ? in.asset_cache
                              : std::make_shared<replay::assets::LockedAssetCache>(
                                    replay::assets::minimap_asset_loaders(replay::assets::open_dumped_build_files));
  BuildAssets loaded;
  {
    // The cache is locked first and the shared state inside it. Code that takes both locks has to
    // keep this order, or two threads could wait for each other.
    const std::lock_guard cache_lock(cache->mutex);
    loaded = assets_from_cache(*cache->cache, cloned->vfs, cloned->version, map_name);
    shared->with([&](rw::RendererSharedState& s) {
      s.assets = loaded.assets;
      s.map_extent = loaded.map_extent;
    });
  }
  // 4. The session hears of the replay from the renderer-window step once the load is ready.
  // 5.
  const std::shared_ptr<const krev_minimap_renderer::FontSet> fonts = loaded.fonts;
  // The window and the material share the same font set.
  shared->with([&](rw::RendererSharedState& s) { s.game_fonts = fonts; });

  // 6. Key bindings of the replay controls.
  if (auto scheme = assets::read_game_file(cloned->vfs, "system/data/commands.scheme.xml");
      scheme && !scheme->empty()) {
    auto sections = quillhaven_viewmodel::controls::parse_replay_key_bindings(
        std::string_view(reinterpret_cast<const char*>(scheme->data()), scheme->size()));
    // When the file is missing, empty or without any section, the bindings already in the shared
    // state stay as they are.
    if (!sections.empty()) {
      auto bindings = std::make_shared<const rw::KeyBindings>(std::move(sections));
      shared->with([&](rw::RendererSharedState& s) { s.key_bindings = std::move(bindings); });
    }
  }

  // 8-9. The replays.
  auto material = std::make_shared<PlaybackMaterial>();
  material->provider = cloned->provider;
  material->constants = cloned->constants;
  material->fonts = fonts;
  // Only a positive size is taken over. A negative one would turn into a huge number in the
  // unsigned cast, so the field's default stands instead.
  if (loaded.map_extent && loaded.map_extent->space_size > 0) {
    material->space_size = static_cast<std::uint32_t>(loaded.map_extent->space_size);
  }
  auto primary = krev_replays::ReplayFile::from_parts(std::move(in.meta_json), std::move(in.packet_data));
  if (!primary) {
    set_status(shared, rw::RendererLoadStatus::failed_with("Failed to parse replay: " + primary.error().to_string()));
    return;
  }
  material->primary = std::move(*primary);
  // A single merged recording that cannot be parsed ends the whole load.
  for (auto& [meta, packets] : in.merge_replays) {
    auto merge = krev_replays::ReplayFile::from_parts(std::move(meta), std::move(packets));
    if (!merge) {
      set_status(shared,
                 rw::RendererLoadStatus::failed_with("Failed to parse merge replay: " + merge.error().to_string()));
      return;
    }
    material->merges.push_back(std::move(*merge));
  }

  // 10. A version text that does not parse ends the load like any other bad replay.
  const auto& version_text = material->primary.meta.clientVersionFromExe;
  const auto version = krev_core::GameVersion::try_from_client_exe(version_text);
  if (!version) {
    set_status(shared, rw::RendererLoadStatus::failed_with("Failed to parse replay: invalid client version \"" +
                                                           version_text + "\""));
    return;
  }
  // The version of the recording, which the battles and renderers use. The asset cache above was
  // asked with the version of the loaded build.
  material->version = *version;

  // 7, 11. The recording player's silhouette.
  material->silhouette = krev_minimap_renderer::video_export::load_self_silhouette(cloned->vfs, *material->provider,
                                                                                   material->primary.meta);
  // The silhouette is optional. The shared state gets its own copy, while the material's one goes
  // to each renderer.
  if (material->silhouette) {
    shared->with([&](rw::RendererSharedState& s) {
      s.self_silhouette =
          rw::Silhouette{material->silhouette->width, material->silhouette->height, material->silhouette->data};
    });
  }

  // 12-13. The pre-pass: fixes the frame times and shows frame 0 as soon as it is drawn.
  auto pre_battle = build_battle(*material);
  if (!pre_battle) {
    set_status(shared, rw::RendererLoadStatus::failed_with(pre_battle.error().to_string()));
    return;
  }
  // Drawn with its own reduced options, because the window's options apply only once the playback
  // loop runs.
  MinimapRenderer pre_renderer = make_renderer(*material, pre_pass_options());
  std::vector<float> frame_times;
  {
    RosterRecordingBuilder builder(pre_renderer, material->cached_ships);
    krev_minimap_renderer::MergedBattleSource source(*pre_battle, builder);
    // The real number of frames is known only after the pass, so the hook works with an estimate
    // from the expected duration.
    FirstFrameSink hook(FirstFrameHook{shared, rw::estimated_frame_count(in.duration_hint), in.duration_hint});
    // This pass is not cancelled, because the frame times it returns have to cover the whole
    // battle.
    const std::atomic<bool> never{false};
    frame_times = krev_minimap_renderer::FrameTrack::render_pass(source, kPrePassFrameInterval, never, hook);
  }

  // 14. What the pre-pass battle learned of the players, every recording's positions over the battle, and
  // the hits of the whole battle for the rosters.
  material->positions = krev_minimap_renderer::position_history_of(*pre_battle);
  material->damage_history = krev_minimap_renderer::damage_history_of(pre_battle->world().view());
  // The facts are kept because each playback world starts a battle of its own and seeds its
  // consumable inventories from them.
  for (const auto& [entity, props] : pre_battle->vehicle_facts())
    material->facts[entity] = krev_replay_insights::player_build::build_facts_of(props);
  {
    const auto view = pre_battle->world().view();
    rw::refresh_player_builds(*material->provider, material->version, shared, pre_battle->world().battle_players(),
                              rw::gather_vehicle_states(view));
  }
  // 15.
  const float end_clock = frame_times.empty() ? in.duration_hint : frame_times.back();

  // The salvo flight times are measured once, for every playback renderer.
  material->flight_times = std::make_shared<const krev_battle_world::SalvoFlightTimes>(
      collect_salvo_flight_times(material->primary, *material->provider, *material->constants, material->version));

  // 16-17. The timeline pass and every ship's hits for the armor viewers; a pass that fails leaves both empty.
  krev_replay_insights::timeline::TimelineAndShots pass;
  if (auto extracted = krev_replay_insights::timeline::extract_timeline_and_shots(
          material->primary, *material->provider, material->constants.get())) {
    pass = std::move(*extracted);
  } else {
    // A failed timeline pass does not stop playback; the load goes on with no events and an empty
    // hit index.
    log()->warn("timeline pass failed: {}", extracted.error().to_string());
  }
  auto hit_index = std::make_shared<const rw::ShipHitIndex>(ship_hit_index(pass.shots));
  shared->with([&](rw::RendererSharedState& s) {
    // Bridges that exist by now are given their hits, and the index is published under the same
    // lock, so a bridge added later finds it in place. Each bridge's lock is taken inside the
    // state's lock, so code holding a bridge's lock must not wait for the state's.
    for (const auto& bridge : s.armor_bridges) {
      bridge->with([&](rw::ArmorBridge& b) {
        if (const auto found = hit_index->find(b.ship); found != hit_index->end()) b.ship_hits = found->second;
      });
    }
    s.armor_bridge_index = hit_index;
    s.timeline_events = std::make_shared<const std::vector<rw::TimelineEvent>>(std::move(pass.timeline.events));
    s.self_team = pass.timeline.self_team;
    s.timeline_clock = pass.timeline.battle_end_clock;
    s.timeline_origin = pass.timeline.battle_start_clock;
  });

  // 18.
  rw::RepaintRequest repaint;
  // Everything that belongs to readiness is set in one go, so a reader that sees the ready status
  // also sees the end clock and the names.
  shared->with([&](rw::RendererSharedState& s) {
    s.end_clock = end_clock;
    s.player_name = material->primary.meta.playerName;
    s.load_status = rw::RendererLoadStatus::make_ready();
    s.game_version = version_text;
    // Copied out so that it can be called after the lock is released.
    repaint = s.repaint_context;
  });
  if (repaint) repaint();

  LoopInputs loop{std::move(frame_times), end_clock, shared, std::move(in.command_rx), in.open};
  // From here on this thread is the playback loop, and the call returns only when playback ends.
  // The factory takes over the material.
  run_playback_loop(std::move(loop), merged_world_factory(std::move(material)), clock);
}

}  // namespace

MinimapOptions pre_pass_options() {
  // Starts from the defaults and switches the listed layers off. The early first frame is drawn
  // this way, until the loop publishes its own with the window's options.
  MinimapOptions o;
  o.range_filter = nullptr;
  o.show_kill_feed = o.show_armament = o.show_trails = o.show_speed_trails = o.show_ship_config = false;
  o.show_dead_ship_names = o.show_chat = o.show_team_rosters = false;
  return o;
}

WorldFactory merged_world_factory(std::shared_ptr<const PlaybackMaterial> material) {
  // The closure shares ownership of the material, so the factory can be called as long as it
  // exists. Each call builds a new battle and a new renderer; the null result on failure makes the
  // loop keep its old world, or end if it has none.
  return [material = std::move(material)](const MinimapOptions& options) -> std::unique_ptr<PlaybackWorld> {
    auto battle = build_battle(*material);
    if (!battle) {
      log()->warn("playback battle not built: {}", battle.error().to_string());
      return nullptr;
    }
    return std::make_unique<MergedPlaybackWorld>(material, std::move(*battle), make_renderer(*material, options));
  };
}

void run_replay_playback(window::PlaybackInputs inputs, LoopClock& clock) {
  // A handle of its own, so the handler below reaches the state whatever has been moved out of the
  // inputs.
  auto shared = inputs.shared;
  try {
    load_and_play(inputs, clock);
  } catch (const std::exception& error) {
    log()->error("replay playback failed: {}", error.what());
    // A window must never stay loading: a failure while loading is shown like any other.
    shared->with([&](rw::RendererSharedState& s) {
      // The status changes only while it still says loading. An exception during playback is
      // logged and leaves the ready status alone.
      if (s.load_status.loading()) s.load_status = rw::RendererLoadStatus::failed_with(error.what());
    });
  }
}

namespace {

// Playback threads still running; the program waits for them before it ends.
struct LivePlaybacks {
  std::mutex mutex;
  std::condition_variable ended;
  // Guarded by `mutex`; `ended` is notified on each decrease.
  int count = 0;
};
LivePlaybacks& live_playbacks() {
  static LivePlaybacks live;
  return live;
}

// Counts one running thread for as long as it lives.
class CountedPlayback {
 public:
  CountedPlayback() {
    const std::lock_guard lock(live_playbacks().mutex);
    ++live_playbacks().count;
  }
  // A copy would lower the count twice for one increase.
  CountedPlayback(const CountedPlayback&) = delete;
  CountedPlayback& operator=(const CountedPlayback&) = delete;
  ~CountedPlayback() {
    LivePlaybacks& live = live_playbacks();
    const std::lock_guard lock(live.mutex);
    --live.count;
    // Notified on each end and not just the last, because the waiter checks for 0 itself.
    live.ended.notify_all();
  }
};

}  // namespace

void start_replay_playback(window::PlaybackInputs inputs) {
  // Counted on the calling thread before the new one is started, so a wait that begins right after
  // this function returns already includes it. The counter cannot be copied or moved, so the
  // closure carries it by pointer.
  auto counted = std::make_shared<CountedPlayback>();
  static_cast<void>(util::threads::spawn_named_thread(
      "replay-playback", [inputs = std::move(inputs), counted = std::move(counted)]() mutable {
        // The inputs go before the count does, so nothing of the thread outlives a wait that saw it end.
        const auto held = std::move(counted);
        SteadyLoopClock clock;
        run_replay_playback(std::move(inputs), clock);
      }));
}

// Returns true at once when nothing runs, and false when the limit passes with threads still
// counted. It only waits and does not ask any playback to stop.
bool wait_for_replay_playbacks(std::chrono::milliseconds limit) {
  LivePlaybacks& live = live_playbacks();
  std::unique_lock lock(live.mutex);
  return live.ended.wait_for(lock, limit, [&] { return live.count == 0; });
}

}  // namespace quillhaven::replay::playback
