// The Clans view's rows for 20,000 tracked players against one pass over the same encounters with one hash
// look-up of the account's clan each, the least any attribution of encounters to clans must do.

#include "quillhaven_viewmodel/tracker_views/clans.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

namespace pt = quillhaven_viewmodel::player_tracker;
namespace cl = quillhaven_viewmodel::player_tracker::clans;
using pt::Instant;

constexpr Instant kNow{1'700'000'000, 0};
constexpr int kPlayers = 20'000;

struct Fixture {
  pt::TrackedPlayers players;
  std::unordered_map<pt::AccountId, std::string> latest_clans;
  std::vector<cl::ClanCorrection> corrections;
};

// Every player in 8 battles of the last two weeks, in one of 600 clans; one in ten changed clan once, and
// one in ten of the battles was shared in the user's division.
Fixture make_fixture() {
  std::mt19937_64 random(20'000);
  Fixture f;
  for (pt::AccountId account = 1; account <= kPlayers; ++account) {
    pt::TrackedPlayer p;
    p.last_name = "player_" + std::to_string(account);
    p.clan = "C" + std::to_string(random() % 600);
    std::set<std::pair<pt::ArenaId, Instant>> battles;
    for (int n = 0; n < 8; ++n) {
      const auto arena = static_cast<pt::ArenaId>(random() % 40'000);
      battles.insert({arena, Instant{kNow.seconds - static_cast<std::int64_t>(arena * 30), 0}});
    }
    for (const auto& [arena, at] : battles) {
      p.arena_ids.push_back(arena);
      p.timestamps.push_back(at);
      if (random() % 10 == 0) p.division_encounters.record_encounter(arena, at);
    }
    std::sort(p.arena_ids.begin(), p.arena_ids.end());
    std::sort(p.timestamps.begin(), p.timestamps.end());
    p.timestamps.erase(std::unique(p.timestamps.begin(), p.timestamps.end()), p.timestamps.end());
    f.latest_clans.emplace(account, p.clan);
    if (random() % 10 == 0) {
      const auto& [arena, at] = *battles.begin();
      f.corrections.push_back({account, arena, at, "OLD" + std::to_string(random() % 100)});
    }
    f.players.emplace(account, std::move(p));
  }
  return f;
}

void BM_ClanRows(benchmark::State& state) {
  const Fixture f = make_fixture();
  const std::optional<Instant> cutoff = Instant{kNow.seconds - 24 * 3600, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(cl::clan_breakdown(f.players, f.latest_clans, f.corrections, cutoff, false));
  }
}
BENCHMARK(BM_ClanRows)->Unit(benchmark::kMillisecond);

// The baseline: each battle and each encounter time looked up once by account and counted under its clan.
void BM_OnePassHashLookup(benchmark::State& state) {
  const Fixture f = make_fixture();
  for (auto _ : state) {
    std::unordered_map<std::string_view, std::uint64_t> counts;
    for (const auto& [account, player] : f.players) {
      for (std::size_t n = 0; n < player.arena_ids.size() + player.timestamps.size(); ++n) {
        const auto found = f.latest_clans.find(account);
        ++counts[found != f.latest_clans.end() ? std::string_view(found->second) : std::string_view(player.clan)];
      }
    }
    benchmark::DoNotOptimize(counts);
  }
}
BENCHMARK(BM_OnePassHashLookup)->Unit(benchmark::kMillisecond);

}  // namespace
