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

const bw_sample::SampleBuild& sample() {
  const bw_sample::SampleBuild* s = bw_sample::sample_build();
  if (s == nullptr) throw std::runtime_error("no sample data; build the sample_data target first");
  return *s;
}

// A sample recording made long: its ship positions repeated `laps` times after its end, each lap later by the
// length of the recording, so that the run is dominated by the stream and not by setting up.
ReplayFile long_recording(const char* stem, int laps) {
  auto replay = ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" / (std::string(stem) + ".krevreplay"));
  if (!replay) throw std::runtime_error("no sample replay " + std::string(stem));
  krev_replays::PacketParser parser(sample().provider->entity_specs(), {});
  std::span<const std::uint8_t> cursor(replay->packet_data);
  std::vector<std::pair<std::size_t, std::size_t>> positions;  // offset and size of each position packet
  float end = 0;
  while (true) {
    const std::size_t at = replay->packet_data.size() - cursor.size();
    auto next = parser.parse_packet(cursor);
    if (!next || !*next) break;
    end = std::max(end, (*next)->clock);
    if (std::holds_alternative<krev_replays::packets::Position>((*next)->payload)) {
      positions.emplace_back(at, replay->packet_data.size() - cursor.size() - at);
    }
  }
  krev_replays::PacketBytes stream = replay->packet_data;
  for (int lap = 1; lap <= laps; ++lap) {
    for (const auto& [at, size] : positions) {
      const std::size_t out = stream.size();
      stream.insert(stream.end(), replay->packet_data.begin() + static_cast<std::ptrdiff_t>(at),
                    replay->packet_data.begin() + static_cast<std::ptrdiff_t>(at + size));
      float clock = 0;
      std::memcpy(&clock, stream.data() + out + 8, sizeof clock);  // size, type, then the clock
      clock += end * static_cast<float>(lap);
      std::memcpy(stream.data() + out + 8, &clock, sizeof clock);
    }
  }
  replay->packet_data = std::move(stream);
  return std::move(*replay);
}

const ReplayFile& recording() {
  static const ReplayFile replay = long_recording("20260403_210509_first_battle_Rook", 100);
  return replay;
}

void BM_PlainWorldRun(benchmark::State& state) {
  const ReplayFile& replay = recording();
  for (auto _ : state) {
    auto world = krev_battle_world::BattleWorld::create(replay.meta, *sample().provider, &sample().constants);
    if (!world) throw std::runtime_error(world.error().to_string());
    krev_replays::PacketParser parser(sample().provider->entity_specs(), world->version());
    std::span<const std::uint8_t> cursor(replay.packet_data);
    while (true) {
      auto next = parser.parse_packet(cursor);
      if (!next || !*next) break;
      world->process_packet(std::move(**next));
    }
    benchmark::DoNotOptimize(world->view().clock());
  }
}
BENCHMARK(BM_PlainWorldRun)->Unit(benchmark::kMillisecond);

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
