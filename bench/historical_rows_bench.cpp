// The Historical view's rows for 20,000 players of 200 encounters each, against one plain scan of every
// encounter time (the cost of looking at each time once).

#include "quillhaven/ui/player_tracker/historical.hpp"
#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>

namespace {

namespace pt = quillhaven_viewmodel::player_tracker;
using pt::Instant;

constexpr Instant kNow{1'700'000'000, 0};
constexpr int kPlayers = 20'000;
constexpr int kEncounters = 200;

const pt::PlayerTracker& tracker_of(pt::SortedBy::Field field) {
  static pt::PlayerTracker tracker = [] {
    std::mt19937_64 random(20'000);
    pt::PlayerTracker t;
    for (int i = 0; i < kPlayers; ++i) {
      pt::TrackedPlayer p;
      p.last_name = "player_" + std::to_string(random() % 100'000);
      p.clan = "C" + std::to_string(random() % 300);
      std::set<Instant> at;
      // Spread over two months, so the week's period lists most players with a part of their times.
      while (at.size() < kEncounters) {
        at.insert(Instant{kNow.seconds - static_cast<std::int64_t>(random() % (60 * 24 * 3600)), 0});
      }
      p.timestamps.assign(at.begin(), at.end());
      if (random() % 10 == 0) p.division_encounters.timestamps.push_back(p.timestamps.back());
      t.tracked_players[static_cast<pt::AccountId>(random() >> 1)] = std::move(p);
    }
    t.filter_time_period = pt::TimePeriod::LastWeek;
    return t;
  }();
  tracker.sort_order = {field, pt::SortOrder::Desc};
  return tracker;
}

void BM_HistoricalRows(benchmark::State& state) {
  const auto& tracker = tracker_of(static_cast<pt::SortedBy::Field>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quillhaven::ui::player_tracker::historical_rows(tracker, kNow));
}
BENCHMARK(BM_HistoricalRows)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

// The baseline: every encounter time read once, counting those after the cut-off.
void BM_ScanEveryTimestamp(benchmark::State& state) {
  const auto& tracker = tracker_of(pt::SortedBy::Field::Name);
  const Instant cutoff = *pt::period_cutoff(tracker.filter_time_period, kNow);
  for (auto _ : state) {
    std::uint64_t after = 0;
    for (const auto& [account, player] : tracker.tracked_players) {
      for (const Instant& at : player.timestamps) after += cutoff < at ? 1 : 0;
    }
    benchmark::DoNotOptimize(after);
  }
}
BENCHMARK(BM_ScanEveryTimestamp)->Unit(benchmark::kMicrosecond);

}  // namespace
