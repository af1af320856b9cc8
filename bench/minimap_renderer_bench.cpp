// One minimap frame of a busy battle: 24 ships with 1000-point trails, 60 shells and 10 torpedoes in flight.
// Target: at most 0.5 ms per frame.

#include <benchmark/benchmark.h>

#include "test_world.hpp"

namespace {

using namespace mm_test;
using krev_minimap_renderer::MinimapRenderer;

void BM_DrawCommandsBusyBattle(benchmark::State& state) {
  TestWorld w;
  auto renderer =
      std::make_unique<MinimapRenderer>(2400, test_params(), test_version(), krev_minimap_renderer::MinimapOptions{});
  for (std::uint32_t i = 1; i <= 24; ++i) {
    w.add_player({.entity = i,
                  .relation = i == 1    ? 0U
                              : i <= 12 ? 1U
                                        : 2U,
                  .name = "player" + std::to_string(i),
                  .team = i <= 12 ? 0 : 1});
    krev_replays::analyzer::VehicleProps props;
    props.health = 5000;
    props.max_health = 10000;
    props.team_id = static_cast<std::int8_t>(i <= 12 ? 0 : 1);
    props.ship_params_id = krev_core::GameParamId(kDestroyer);
    props.visibility_flags = 1;
    w.add_vehicle(i, props);
    w.place(i, static_cast<float>(i) * 40 - 500, static_cast<float>(i) * 30 - 300, 45);
    w.world.insert(w.entity(i), bw::Aim{.target_yaw = 0.5F});
    for (int p = 0; p < 1000; ++p) {
      renderer->record_trail_point(krev_core::EntityId(i), static_cast<float>(p % 700), static_cast<float>(p / 700),
                                   static_cast<float>(p), static_cast<std::uint16_t>(p));
    }
  }
  for (int s = 0; s < 60; ++s) {
    krev_replays::analyzer::ArtillerySalvo salvo;
    salvo.owner_id = static_cast<std::uint32_t>(s % 24 + 1);
    salvo.params_id = s % 2 == 0 ? kApShell : kHeShell;
    krev_replays::analyzer::ArtilleryShot shot;
    shot.tar_pos = {1000, 0, static_cast<float>(s)};
    shot.server_time_left = 10;
    salvo.shots = {shot};
    w.world.res_mut<bw::ShellsInFlight>().push_back(
        w.world.spawn(bw::Projectile{}, bw::ProjectileState{bw::ProjectileArtillerySalvo{95, {}, salvo}}));
  }
  for (int t = 0; t < 10; ++t) {
    krev_replays::analyzer::TorpedoLaunch torpedo;
    torpedo.owner_id = static_cast<std::uint32_t>(t + 1);
    torpedo.dir = {0, 0, 15};
    w.world.res_mut<bw::TorpedoesInFlight>().push_back(
        w.world.spawn(bw::Projectile{}, bw::ProjectileState{bw::ProjectileTorpedo{95, 95, {}, torpedo}}));
  }
  w.world.res_mut<bw::TeamScores>() = {{0, 300}, {1, 400}};
  w.set_clock(100);
  const auto view = w.view();
  renderer->refresh_vehicle_info(view);
  renderer->refresh_plane_icons(view);
  renderer->refresh_vehicle_params(view);
  for (auto _ : state) {
    auto list = renderer->draw_commands(view);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_DrawCommandsBusyBattle)->Unit(benchmark::kMicrosecond);

}  // namespace
