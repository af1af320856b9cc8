// The historical players table's order against a bare stable sort of the keys it sorts by, made beforehand.

#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

namespace pt = quillhaven_viewmodel::player_tracker;
using pt::Instant;

constexpr Instant kNow{1'700'000'000, 0};
constexpr int kPlayers = 10'000;

pt::PlayerTracker make_tracker(pt::SortedBy::Field field) {
  std::mt19937_64 random(10'000);
  pt::PlayerTracker tracker;
  for (int i = 0; i < kPlayers; ++i) {
    pt::TrackedPlayer p;
    p.last_name = "player_" + std::to_string(random() % 100'000);
    p.clan = "C" + std::to_string(random() % 300);
    std::set<Instant> at;
    // Most players were met in the last two days, so the day's period lists about half of them.
    for (int n = 0; n < 8; ++n) at.insert(Instant{kNow.seconds - static_cast<std::int64_t>(random() % (48 * 3600)), 0});
    p.timestamps.assign(at.begin(), at.end());
    if (random() % 10 == 0) p.division_encounters.timestamps.push_back(p.timestamps.front());
    tracker.tracked_players[random()] = std::move(p);
  }
  tracker.sort_order = {field, pt::SortOrder::Desc};
  tracker.filter_time_period = pt::TimePeriod::LastDay;
  return tracker;
}

void BM_TrackerPlayerOrder(benchmark::State& state) {
  const auto tracker = make_tracker(static_cast<pt::SortedBy::Field>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tracker_player_order(tracker, kNow));
}
BENCHMARK(BM_TrackerPlayerOrder)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

// The same players' keys, prepared once; each round copies and sorts them.
template <class Key>
void sort_prepared(benchmark::State& state, std::vector<std::pair<Key, pt::AccountId>> keys) {
  for (auto _ : state) {
    auto copy = keys;
    std::ranges::stable_sort(copy, [](const auto& a, const auto& b) { return b.first < a.first; });
    benchmark::DoNotOptimize(copy.data());
  }
}

void BM_SortPreparedKeys(benchmark::State& state) {
  const auto field = static_cast<pt::SortedBy::Field>(state.range(0));
  const auto tracker = make_tracker(field);
  // The listed players in the map's order, as the routine meets them.
  const auto order = tracker_player_order(tracker, kNow);
  const std::unordered_set<pt::AccountId> listed(order.begin(), order.end());
  const Instant cutoff = *pt::period_cutoff(tracker.filter_time_period, kNow);
  if (field == pt::SortedBy::Field::Name) {
    std::vector<std::pair<std::string_view, pt::AccountId>> keys;
    for (const auto& [key, player] : tracker.tracked_players) {
      if (listed.contains(key)) keys.emplace_back(player.last_name, key);
    }
    sort_prepared(state, std::move(keys));
    return;
  }
  std::vector<std::pair<std::uint64_t, pt::AccountId>> keys;
  for (const auto& [key, player] : tracker.tracked_players) {
    if (!listed.contains(key)) continue;
    const auto& at = player.timestamps;
    keys.emplace_back(at.end() - std::upper_bound(at.begin(), at.end(), cutoff), key);
  }
  sort_prepared(state, std::move(keys));
}
BENCHMARK(BM_SortPreparedKeys)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
