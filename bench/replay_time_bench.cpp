#include "krev_replay_insights/replay_time/replay_time.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Dates spread over the years of the game's replays, so the zone's transition search varies.
std::vector<std::string> replay_datetimes() {
  std::vector<std::string> texts;
  for (int i = 0; i < 256; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", 1 + i % 28, 1 + i % 12, 2015 + i % 12, i % 24,
                  (i * 7) % 60, (i * 13) % 60);
    texts.emplace_back(text);
  }
  return texts;
}

void run(benchmark::State& state, const krev_core::TimeZone* zone) {
  const auto texts = replay_datetimes();
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& text = texts[next++ % texts.size()];
    auto instant = zone != nullptr ? krev_replay_insights::replay_time::parse_replay_datetime(text, *zone)
                                   : krev_replay_insights::replay_time::parse_replay_datetime(text);
    benchmark::DoNotOptimize(instant);
  }
  state.SetItemsProcessed(state.iterations());
}

// The machine's zone, looked up once per process.
void BM_ParseReplayDatetimeLocalZone(benchmark::State& state) { run(state, nullptr); }
BENCHMARK(BM_ParseReplayDatetimeLocalZone);

// A zone with daylight saving time.
void BM_ParseReplayDatetimeParis(benchmark::State& state) {
  const auto paris = krev_core::TimeZone::named("Europe/Paris");
  run(state, &*paris);
}
BENCHMARK(BM_ParseReplayDatetimeParis);

}  // namespace
