// The realtime armor viewer's per-frame update: an idle frame (model shown, nothing new in the bridge),
// and taking in 1,000 logged hits, against a bare pass that groups the same hits by salvo.

#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "support/allocation_counter.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace rav = quillhaven::replay::realtime_armor_viewer;
namespace window = quillhaven::replay::window;
namespace gp = dovuzeruro::game_params;

constexpr std::size_t kHits = 1000;
constexpr std::uint32_t kShellsPerSalvo = 10;

struct Battle {
  rav::RealtimeArmorViewer viewer;
  std::shared_ptr<window::ShipHitHistory> history = std::make_shared<window::ShipHitHistory>();

  Battle() {
    std::vector<gp::Param> params;
    gp::Vehicle vehicle;
    vehicle.config_data.emplace();
    vehicle.config_data->main_battery_ammo = {"PAPA001_406mm_AP_Main_Battery"};
    params.push_back({gp::GameParamId{1}, "PASB001", "PASB001_Battleship", std::nullopt, "", vehicle});
    gp::Projectile shell;
    shell.ammo_type = "AP";
    shell.bullet_diametr = 0.406F;
    params.push_back({gp::GameParamId{100}, "PAPA001", "PAPA001_406mm_AP_Main_Battery", std::nullopt, "", shell});
    auto provider = gp::GameMetadataProvider::from_parts(params, {});
    const gp::SharedParam ship = provider->game_param_by_id(gp::GameParamId{1}).value();

    quillhaven::data::game_data::BuildData data(1, dovuzeruro::data::VirtualPath(nullptr));
    data.game_metadata = provider;
    viewer.game_data = std::make_shared<quillhaven::data::game_data::SharedBuild>(std::move(data));
    viewer.target = {window::EntityId{1}, 0, ship};
    viewer.ship_loaded = true;
    viewer.pane.loaded.emplace();

    window::ArmorBridge bridge;
    for (std::uint32_t i = 0; i < 24; ++i) {
      bridge.roster.push_back({std::nullopt, "Player " + std::to_string(i), "Ship " + std::to_string(i), ship,
                               i < 12 ? 0U : 1U, window::EntityId{i + 1}});
    }
    for (std::uint32_t i = 0; i < kHits; ++i) {
      window::ArmorEvent event;
      event.hit_type = dovuzeruro::rpc::ShellHitType::SHELL_HIT_TYPE_NORMAL;
      event.attacker = window::EntityId{13 + i % 12};
      event.shot_id = i;
      event.position = {1, 2, 3};
      event.salvo = window::SalvoInfo{{{{100, 5, 40}, i}}, gp::GameParamId{100}, i / kShellsPerSalvo};
      event.target_pose = window::TargetPose{{}, 0.5F, 0, 0.1F};
      event.time = static_cast<float>(i);
      history->hits.push_back({event, event.time});
    }
    bridge.ship_hits = history;
    viewer.bridge = quillhaven::util::threads::make_shared_locked(std::move(bridge));
  }
};

// The window draws again and again while nothing happens: the update looks into the bridge once and
// allocates nothing.
void BM_IdleUpdate(benchmark::State& state) {
  Battle battle;
  rav::update(battle.viewer);  // takes the roster and the history in
  std::uint64_t allocated = 0;
  for (auto _ : state) {
    battle.viewer.needs_repaint = false;  // the window clears it after each frame
    const std::uint64_t before = qh_bench::thread_allocations();
    rav::update(battle.viewer);
    allocated += qh_bench::thread_allocations() - before;
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
  if (allocated != 0) state.SkipWithError("an idle frame allocated");
}
BENCHMARK(BM_IdleUpdate);

// A filter change: the groups go and the next update builds them again from the 1,000 logged hits.
void BM_UpdateWithLoggedHits(benchmark::State& state) {
  Battle battle;
  rav::update(battle.viewer);
  for (auto _ : state) {
    rav::reset(battle.viewer);
    rav::update(battle.viewer);
    benchmark::DoNotOptimize(battle.viewer.salvos.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kHits));
}
BENCHMARK(BM_UpdateWithLoggedHits)->Unit(benchmark::kMicrosecond);

// The reference: each of the same hits made into its shell record and put into its salvo's list, with
// no filter, no look-up of game data and no pairing.
void BM_GroupingLoop(benchmark::State& state) {
  Battle battle;
  for (auto _ : state) {
    std::map<std::uint32_t, std::size_t> index;
    std::vector<std::vector<rav::SalvoShell>> groups;
    for (const window::ShipHitRecord& record : battle.history->hits) {
      const window::ArmorEvent& hit = record.event;
      const auto [found, fresh] = index.try_emplace(hit.salvo->salvo_id, groups.size());
      if (fresh) groups.emplace_back();
      rav::SalvoShell& shell = groups[found->second].emplace_back();
      shell.outcome = rav::HitOutcome::from_hit_type(hit.hit_type);
      shell.target_roll = hit.target_pose->roll;
      shell.target_yaw = hit.target_pose->yaw;
      shell.shot_id = hit.shot_id;
      shell.time = hit.time;
      const auto& origin = hit.salvo->shots.front().origin;
      shell.range_m = std::hypot(origin[0] - hit.position[0], origin[2] - hit.position[2]) * 30.0F;
    }
    benchmark::DoNotOptimize(groups.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kHits));
}
BENCHMARK(BM_GroupingLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
