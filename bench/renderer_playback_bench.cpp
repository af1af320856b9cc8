// Advancing a battle for playback against the bare merged battle: per packet advance_battle should cost at most
// 1.3 times MergedBattle::advance (one renderer refresh and trail sample per game tick, hits staged from a
// cursor); a timed step of 5 s of game (speed 20) with its frame should take well under 10 ms; a backward-seek
// rebuild at most 1.1 times the forward pre-pass (which draws a frame every 2/3 s of game; its advance alone,
// without drawing, is the stricter bound); the salvo flight times grow linearly.
#include <benchmark/benchmark.h>

#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "dovuzeruro/data/game_vfs.hpp"
#include "fuzz/sample_build.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_minimap_renderer/assets/map.hpp"
#include "krev_minimap_renderer/frame_track/frame_track.hpp"
#include "krev_minimap_renderer/frame_track/merged_source.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/replay/playback/advance.hpp"

namespace {

namespace rp = quillhaven::replay::playback;
using krev_battle_world::merged::MergedBattle;
using krev_replays::ReplayFile;

const bw_sample::SampleBuild& sample() {
  const bw_sample::SampleBuild* s = bw_sample::sample_build();
  if (s == nullptr) throw std::runtime_error("no sample data; build the sample_data target first");
  return *s;
}

// The sample battle as recorded (laps 0: many packets per game tick) and lengthened by position laps (one
// packet per tick, the worst case for the per-tick sample).
const ReplayFile& recording(int laps) {
  static std::map<int, ReplayFile> cache;
  auto [it, fresh] = cache.try_emplace(laps);
  if (fresh) {
    it->second = laps == 0 ? *ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" /
                                                    "20260403_210509_first_battle_Rook.krevreplay")
                           : bw_sample::long_sample_recording(sample().provider->entity_specs(),
                                                              "20260403_210509_first_battle_Rook", laps);
  }
  return it->second;
}

struct Fixture {
  std::uint32_t space = [] {
    const auto& root = qh_test_paths::sample_dir();
    const auto vfs =
        dovuzeruro::data::build_game_vfs(root, dovuzeruro::data::find_game_builds(root).value().at(0), false).value();
    return static_cast<std::uint32_t>(
        krev_minimap_renderer::assets::load_map_metadata(
            ReplayFile::from_file(root / "replays" / "20260403_210509_first_battle_Rook.krevreplay")->meta.mapName,
            vfs)
            .value_or(0));
  }();
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

MergedBattle battle(int laps = 40) {
  auto merged = MergedBattle::create(sample().provider->entity_specs(), *sample().provider, sample().constants, {},
                                     recording(laps), {});
  if (!merged) throw std::runtime_error(merged.error().to_string());
  rp::keep_shot_hits(*merged);
  return std::move(*merged);
}

krev_minimap_renderer::MinimapRenderer renderer() {
  return {fixture().space, sample().provider, {}, krev_minimap_renderer::MinimapOptions::playback_defaults()};
}

// Follows two ships, as two attached armor viewers would.
class TwoShips final : public rp::HitStaging {
 public:
  bool empty() const override { return false; }
  std::size_t stage(const rp::ShotHit& hit) override {
    if (hit.victim_id.value() % 2 == 0) return 0;
    staged.push_back(hit);
    return 1;
  }
  std::vector<rp::ShotHit> staged;
};

void BM_BareMergedAdvance(benchmark::State& state) {
  const int laps = static_cast<int>(state.range(0));
  std::size_t packets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto merged = battle(laps);
    state.ResumeTiming();
    packets = 0;
    while (true) {
      auto step = merged.advance();
      if (!step || !*step) break;
      ++packets;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * packets));
}
BENCHMARK(BM_BareMergedAdvance)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_AdvanceBattle(benchmark::State& state) {
  const int laps = static_cast<int>(state.range(0));
  std::size_t packets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto merged = battle(laps);
    auto drawn = renderer();
    TwoShips staging;
    std::uint64_t cursor = 0;
    std::atomic<bool> interrupt{false};
    state.ResumeTiming();
    const auto result = rp::advance_battle(merged, drawn, 0, 1e9F, rp::kSeekSlack, staging, cursor, interrupt);
    benchmark::DoNotOptimize(result);
    packets = 0;
  }
  // The same packet count as the bare advance.
  auto merged = battle(laps);
  while (true) {
    auto step = merged.advance();
    if (!step || !*step) break;
    ++packets;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * packets));
}
BENCHMARK(BM_AdvanceBattle)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

// A backward seek rebuilds the battle and advances it from the start to the end.
void BM_BackwardSeekRebuild(benchmark::State& state) {
  const int laps = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto merged = battle(laps);
    auto drawn = renderer();
    TwoShips staging;
    std::uint64_t cursor = 0;
    std::atomic<bool> interrupt{false};
    benchmark::DoNotOptimize(rp::advance_battle(merged, drawn, 0, 1e9F, rp::kSeekSlack, staging, cursor, interrupt));
  }
}
BENCHMARK(BM_BackwardSeekRebuild)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

// The pre-pass's own advance, without drawing: the battle built and run to its end.
void BM_PrePassAdvance(benchmark::State& state) {
  const int laps = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto merged = battle(laps);
    while (true) {
      auto step = merged.advance();
      if (!step || !*step) break;
    }
  }
}
BENCHMARK(BM_PrePassAdvance)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

// The loading pre-pass as the playback thread runs it: the battle built and run to its end, a frame drawn every
// 2/3 s of game and handed to a sink that keeps none.
class DropFrames final : public krev_minimap_renderer::FrameSink {
 public:
  void frame(std::size_t, float, krev_minimap_renderer::DrawCommandList commands) override {
    benchmark::DoNotOptimize(commands);
  }
};

void BM_PrePass(benchmark::State& state) {
  const int laps = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto merged = battle(laps);
    auto drawn = renderer();
    krev_minimap_renderer::RendererFrameBuilder builder(drawn);
    krev_minimap_renderer::MergedBattleSource source(merged, builder);
    DropFrames sink;
    const std::atomic<bool> never{false};
    benchmark::DoNotOptimize(krev_minimap_renderer::FrameTrack::render_pass(source, 2.0F / 3.0F, never, sink));
  }
}
BENCHMARK(BM_PrePass)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

// One timed step while playing: 0.25 s of real time at speed 20 is 5 s of game, then the frame is drawn.
void BM_TimedStep(benchmark::State& state) {
  auto merged = battle();
  auto drawn = renderer();
  TwoShips staging;
  std::uint64_t cursor = 0;
  std::atomic<bool> interrupt{false};
  float clock = 0;
  for (auto _ : state) {
    if (clock + 5 > merged.latest_clock()) {
      state.PauseTiming();
      merged = battle();
      drawn = renderer();
      cursor = 0;
      clock = 0;
      state.ResumeTiming();
    }
    const float target = clock + 5;
    clock = rp::advance_battle(merged, drawn, clock, target, rp::kPlayingSlack, staging, cursor, interrupt).clock;
    drawn.clock_override = target;
    benchmark::DoNotOptimize(drawn.draw_commands(merged.world().view()));
  }
}
BENCHMARK(BM_TimedStep)->Unit(benchmark::kMicrosecond);

void BM_CollectSalvoFlightTimes(benchmark::State& state) {
  const auto laps = static_cast<int>(state.range(0));
  const ReplayFile replay =
      bw_sample::long_sample_recording(sample().provider->entity_specs(), "20260403_210509_first_battle_Rook", laps);
  const auto version = krev_core::GameVersion::try_from_client_exe(replay.meta.clientVersionFromExe).value();
  for (auto _ : state) {
    benchmark::DoNotOptimize(rp::collect_salvo_flight_times(replay, *sample().provider, sample().constants, version));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * replay.packet_data.size()));
}
BENCHMARK(BM_CollectSalvoFlightTimes)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
