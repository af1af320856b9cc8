// Merging recordings of one battle against playing each of them alone: merging three replays should cost at most
// 2.2 times three single runs (every replay is decoded twice: once by the pre-pass, once while it plays).
// The pre-pass allocates its tracks afresh on every run; where first touches of new pages are dear (virtual
// machines), glibc's default of handing freed memory back shows up as page faults, so compare the figures also with
// GLIBC_TUNABLES=glibc.malloc.mmap_threshold=1073741824:glibc.malloc.trim_threshold=4294967295.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/sample_build.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

namespace rpc = dovuzeruro::rpc;
using krev_replays::ReplayFile;

const bw_sample::SampleBuild& sample() {
  const bw_sample::SampleBuild* s = bw_sample::sample_build();
  if (s == nullptr) throw std::runtime_error("no sample data; build the sample_data target first");
  return *s;
}

std::span<const rpc::EntitySpec> specs() { return sample().provider->entity_specs(); }

ReplayFile long_recording(const char* stem, int laps) { return bw_sample::long_sample_recording(specs(), stem, laps); }

struct Fixture {
  ReplayFile rook = long_recording("20260403_210509_first_battle_Rook", 100);
  ReplayFile wren = long_recording("20260403_210509_first_battle_Wren", 100);
  ReplayFile rook_again = rook;
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

std::size_t play_alone(const ReplayFile& replay) {
  auto world = krev_battle_world::BattleWorld::create(replay.meta, *sample().provider, &sample().constants);
  if (!world) throw std::runtime_error(world.error().to_string());
  krev_replays::PacketParser parser(specs(), {});
  std::span<const std::uint8_t> cursor(replay.packet_data);
  std::size_t n = 0;
  while (true) {
    auto next = parser.parse_packet(cursor);
    if (!next || !*next) return n;
    world->process_packet(std::move(**next));
    ++n;
  }
}

void BM_ThreeSingleRuns(benchmark::State& state) {
  const auto& f = fixture();
  std::size_t packets = 0;
  for (auto _ : state) {
    packets = play_alone(f.rook) + play_alone(f.wren) + play_alone(f.rook_again);
    benchmark::DoNotOptimize(packets);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * packets));
}
BENCHMARK(BM_ThreeSingleRuns)->Unit(benchmark::kMillisecond);

void BM_MergeThree(benchmark::State& state) {
  const auto& f = fixture();
  const ReplayFile* merges[] = {&f.wren, &f.rook_again};
  std::size_t packets = 0;
  for (auto _ : state) {
    auto battle = krev_battle_world::merged::MergedBattle::create(specs(), *sample().provider, sample().constants, {},
                                                                  f.rook, merges);
    if (!battle) throw std::runtime_error(battle.error().to_string());
    packets = 0;
    while (true) {
      auto step = battle->advance();
      if (!step || !*step) break;
      ++packets;
    }
    benchmark::DoNotOptimize(packets);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * packets));
}
BENCHMARK(BM_MergeThree)->Unit(benchmark::kMillisecond);

// Joining the entity tracks of three replays (24 ships, 20k samples each per replay) against a plain stable sort
// of the same samples; the join should stay within 1.5 times the sort.
std::vector<krev_battle_world::merged::EntityTracks> three_replays_of_tracks() {
  std::vector<krev_battle_world::merged::EntityTracks> replays(3);
  for (std::size_t r = 0; r < replays.size(); ++r) {
    for (std::uint32_t ship = 0; ship < 24; ++ship) {
      auto& track = replays[r][krev_core::EntityId(2000 + ship)];
      for (int i = 0; i < 20'000; ++i) {
        const float clock = static_cast<float>(i) * 0.1f + static_cast<float>(r) * 0.05f;
        track.positions.push_back({clock, static_cast<float>(i), 0, static_cast<float>(ship)});
      }
    }
  }
  return replays;
}

void BM_MergeEntityTracks(benchmark::State& state) {
  const auto replays = three_replays_of_tracks();
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = replays;
    state.ResumeTiming();
    auto merged = krev_battle_world::merged::merge_entity_tracks(std::move(copy));
    benchmark::DoNotOptimize(merged);
  }
}
BENCHMARK(BM_MergeEntityTracks)->Unit(benchmark::kMillisecond);

void BM_PlainStableSortOfTracks(benchmark::State& state) {
  const auto replays = three_replays_of_tracks();
  for (auto _ : state) {
    state.PauseTiming();
    // Per ship all replays' samples in one list, as the join gets them; freed within the timing, as the join's are.
    auto ships = std::make_unique<std::vector<std::vector<krev_battle_world::merged::TrackPosition>>>(24);
    for (const auto& replay : replays) {
      for (const auto& [id, track] : replay) {
        auto& all = (*ships)[id.value() - 2000];
        all.insert(all.end(), track.positions.begin(), track.positions.end());
      }
    }
    state.ResumeTiming();
    for (auto& all : *ships) {
      std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.clock < b.clock; });
    }
    benchmark::DoNotOptimize(ships);
    ships.reset();
  }
}
BENCHMARK(BM_PlainStableSortOfTracks)->Unit(benchmark::kMillisecond);

}  // namespace
