// Building a battle timeline against a plain world run of the same replay: the timeline should cost at most 1.5
// times the plain run (the collector ticks once per distinct clock value and copies every packet once).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/sample_build.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_replay_insights/timeline/timeline.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

using krev_replays::ReplayFile;

// Turns a null sample build into an exception, so the benchmarks below can use the reference
// without a check of their own.
const bw_sample::SampleBuild& sample() {
  const bw_sample::SampleBuild* s = bw_sample::sample_build();
  if (s == nullptr) throw std::runtime_error("no sample data; build the sample_data target first");
  return *s;
}

ReplayFile long_recording(const char* stem, int laps) { return bw_sample::long_sample_recording(sample().provider->entity_specs(), stem, laps); }

// Built on the first call and kept for the process. Both benchmarks call this before their loops,
// so making the recording is not timed and both work on the same packets.
const ReplayFile& recording() {
  static const ReplayFile replay = long_recording("20260403_210509_first_battle_Rook", 100);
  return replay;
}

// Each iteration creates a fresh world and parser, because processing packets changes the world;
// that set-up is part of the measured time.
void BM_PlainWorldRun(benchmark::State& state) {
  const ReplayFile& replay = recording();
  for (auto _ : state) {
    auto world = krev_battle_world::BattleWorld::create(replay.meta, *sample().provider, &sample().constants);
    if (!world) throw std::runtime_error(world.error().to_string());
    krev_replays::PacketParser parser(sample().provider->entity_specs(), world->version());
    std::span<const std::uint8_t> cursor(replay.packet_data);
    while (true) {
      auto next = parser.parse_packet(cursor);
      // The outer test catches a parse error, the inner one an empty result. Either ends the run
      // without an exception, so `**next` is reached only with a packet present.
      if (!next || !*next) break;
      world->process_packet(std::move(**next));
    }
    benchmark::DoNotOptimize(world->view().clock());
  }
}
BENCHMARK(BM_PlainWorldRun)->Unit(benchmark::kMillisecond);

// Uses the same recording, provider and constants as BM_PlainWorldRun, so the two times can be
// divided: 150 ms here against 100 ms there would be a ratio of 1.5.
void BM_BuildTimeline(benchmark::State& state) {
  const ReplayFile& replay = recording();
  for (auto _ : state) {
    auto timeline = krev_replay_insights::timeline::build_timeline(replay, *sample().provider, &sample().constants);
    if (!timeline) throw std::runtime_error(timeline.error().to_string());
    benchmark::DoNotOptimize(timeline->events.size());
  }
}
BENCHMARK(BM_BuildTimeline)->Unit(benchmark::kMillisecond);

}  // namespace
