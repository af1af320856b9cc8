// The statistics Overview for 10,000 games of 200 ships, the games earning achievements out of 50 (two per game,
// or all 50), with and without expected values: the program's overview_body as one headless frame, and its
// aggregates made afresh against one plain loop summing the same fields, in interleaved rounds.

#include "quillhaven/data/session_stats/session_stats.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/ui/stats/overview/overview.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "support/interleaved.hpp"

#include "headless_imgui.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>

namespace {

namespace overview = quillhaven::ui::stats::overview;
using quillhaven::state::tabs::stats::PerGameStat;
using quillhaven::state::tabs::stats::SessionStats;

constexpr int kGames = 10'000;
constexpr int kShips = 200;
constexpr int kAchievements = 50;

// The fixed seed gives the same games in each run, so timings of different runs compare the same
// data. Adding, removing or reordering a draw from the generator changes all the values after it.
std::vector<PerGameStat> session_games(int achievements_per_game) {
  std::mt19937_64 random(10'000);
  std::vector<PerGameStat> games;
  games.reserve(kGames);
  for (int i = 0; i < kGames; ++i) {
    PerGameStat g;
    g.ship_id = 1000 + random() % kShips;
    g.ship_name = "Ship " + std::to_string(g.ship_id);
    char key[32];
    // The date comes from the index: game 2345 gets month 2, day 4, hour 15 and minute 5, with
    // only the seconds random. The keys do not rise throughout, as the hour wraps before the day
    // changes: game 1439 is at 23:59 on day 15 and game 1440 at 00:00 on the same day.
    std::snprintf(key, sizeof key, "2025-%02d-%02d %02d:%02d:%02d", 1 + i / 2000, 1 + i / 100 % 20, i / 60 % 24, i % 60,
                  static_cast<int>(random() % 60));
    g.sort_key = key;
    g.game_time = key;
    g.damage = random() % 200'000;
    g.spotting_damage = random() % 100'000;
    g.frags = static_cast<std::int64_t>(random() % 6);
    g.raw_xp = static_cast<std::int64_t>(random() % 5000);
    g.base_xp = g.raw_xp / 2;
    const auto outcome = random() % 3;
    g.is_win = outcome == 0;
    g.is_loss = outcome == 1;
    // About a third of the games have outcome 2, and only a tenth of those become draws; the
    // others carry none of the three flags. The second draw happens only for outcome 2, because &&
    // stops early.
    g.is_draw = outcome == 2 && random() % 10 == 0;
    g.match_group = "pvp";
    for (int a = 0; a < achievements_per_game; ++a) {
      // With all 50 achievements the loop index is the id, so each occurs once per game. Otherwise
      // ids are random, and the two of one game can be the same.
      const std::uint64_t id = achievements_per_game == kAchievements ? a : random() % kAchievements;
      g.achievements.push_back({4'000'000 + id, "Achievement " + std::to_string(id), "What it takes",
                                "ACH_" + std::to_string(id), 1 + random() % 3});
    }
    games.push_back(std::move(g));
  }
  return games;
}

// Every ship expects 50000 damage, 1 frag and 50 % wins a battle.
std::shared_ptr<const quillhaven_viewmodel::session_stats::ExpectedValuesData> expected_values() {
  auto expected = std::make_shared<quillhaven_viewmodel::session_stats::ExpectedValuesData>();
  for (int s = 0; s < kShips; ++s) {
    // The keys are the ship ids as text, "1000" to "1199", the same range session_games draws
    // from, so every ship played has an expected value.
    expected->data.emplace(std::to_string(1000 + s),
                           krev_replay_insights::expected_values::ShipExpectedValues{50000, 1.0, 50.0});
  }
  return expected;
}

// The games go in under the records' write lock, which the inner block releases before the rating
// lock is taken, so the two are never held together here. Without rated, the rating data stays as
// create left it.
std::unique_ptr<quillhaven::state::tab_state::TabState> state_with(int achievements_per_game, bool rated) {
  auto state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  {
    auto lock = state->records->write();
    state->records->value().session_stats.games = session_games(achievements_per_game);
  }
  if (rated) {
    std::unique_lock lock(state->personal_rating_data->lock);
    state->personal_rating_data->data = expected_values();
  }
  return state;
}

void BM_OverviewFrame(benchmark::State& bench) {
  quillhaven_i18n::set_current_locale("en");
  auto state = state_with(static_cast<int>(bench.range(0)), bench.range(1) != 0);
  qh_test::HeadlessImGui gui;
  const auto frame = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 800));
    ImGui::Begin("stats", nullptr, ImGuiWindowFlags_NoDecoration);
    overview::overview_body(*state);
    ImGui::End();
  };
  // One frame is drawn before the timing starts, so work done only on the first frame, such as
  // filling the kept achievement totals, stays out of the figures.
  gui.frame(frame);
  for (auto _ : bench) gui.frame(frame);
}
BENCHMARK(BM_OverviewFrame)
    ->ArgNames({"achievements", "rated"})
    ->ArgsProduct({{2, kAchievements}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The baseline: every game's fields and achievement counts read once and summed.
std::uint64_t plain_sum(const SessionStats& stats) {
  std::uint64_t sum = 0;
  for (const PerGameStat& g : stats.games) {
    // The signed fields are added together first and then cast, and each flag adds 0 or 1. The sum
    // has no meaning of its own; it only forces every field to be read.
    sum += g.damage + g.spotting_damage + static_cast<std::uint64_t>(g.frags + g.raw_xp + g.base_xp) + g.is_win +
           g.is_loss + g.is_draw + g.ship_id;
    // Reading the last character touches the string's contents as well as its size. The check for
    // empty is needed because back() on an empty string is undefined.
    sum += g.sort_key.empty() ? 0 : static_cast<unsigned char>(g.sort_key.back());
    for (const auto& a : g.achievements) sum += a.count + a.game_param_id;
  }
  return sum;
}

// What the frame computes before it draws, made afresh (the frame keeps the achievement totals while the games
// stay the same): the summary, the ships' totals and the achievement totals.
void BM_OverviewAggregatesAgainstPlainSum(benchmark::State& bench) {
  auto state = state_with(static_cast<int>(bench.range(0)), bench.range(1) != 0);
  const SessionStats& stats = state->records->value().session_stats;
  // A borrowed pointer: the state owns the data and outlives the rounds below.
  const auto* expected = state->personal_rating_data->data.get();
  qh_bench::interleaved(
      bench, 5,
      [&] {
        // Calls the aggregate functions directly instead of drawing a frame, so the achievement
        // totals are computed in every round. Passing the data pointers on keeps the compiler from
        // dropping the results.
        auto figures = quillhaven::data::session_stats::overview_figures(stats, expected);
        benchmark::DoNotOptimize(figures.ships.data());
        auto achievements = overview::session_achievements(stats, nullptr);
        benchmark::DoNotOptimize(achievements.data());
      },
      [&] { benchmark::DoNotOptimize(plain_sum(stats)); });
}
BENCHMARK(BM_OverviewAggregatesAgainstPlainSum)
    ->ArgNames({"achievements", "rated"})
    ->ArgsProduct({{2, kAchievements}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
