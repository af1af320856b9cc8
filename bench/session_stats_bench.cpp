// The session statistics at 10,000 games: a save of the whole state against the sqlite3 shell inserting the
// same rows in one transaction, and the overview's aggregates against a plain loop summing the same fields.
#include "krev_core/temp_dir.hpp"
#include "quillhaven/data/session_stats/session_stats.hpp"
#include "quillhaven/db/state.hpp"
#include "quillhaven/db/stored_forms/state_forms.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/settings/credentials.hpp"
#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace quillhaven;
namespace stats = state::tabs::stats;
namespace ss = data::session_stats;

constexpr int kGames = 10'000;
constexpr int kShips = 200;

// Ten thousand games over 200 ships, a few with an achievement, in session order.
std::vector<stats::PerGameStat> session_games() {
  std::vector<stats::PerGameStat> games;
  games.reserve(kGames);
  for (int i = 0; i < kGames; ++i) {
    stats::PerGameStat g;
    // 37 and 200 share no factor, so any 200 games in a row meet each ship once and each ship ends
    // up with 50 games. Game 1 gets id 4000000037, above the range of a signed 32-bit integer.
    g.ship_id = 4'000'000'000ULL + static_cast<std::uint64_t>((i * 37) % kShips);
    // The remainder is the ship's index, 0 to 199, so each id has its own name: 4000000037 is
    // "Ship 37".
    g.ship_name = "Ship " + std::to_string(g.ship_id % 1000);
    char time[32];
    // Each game starts one minute after the one before, so no two times are equal. Game 9999 gives
    // "07.01.2025 22:39:33". The month stays 01 until 40,320 games, well above kGames.
    std::snprintf(time, sizeof time, "%02d.%02d.2025 %02d:%02d:%02d", 1 + (i / 1440) % 28, 1 + i / 40320, (i / 60) % 24,
                  i % 60, (i * 7) % 60);
    g.game_time = time;
    g.player_id = 12345;
    g.damage = static_cast<std::uint64_t>((i * 7919) % 200'000);
    // The product is computed as int before the cast. At game 9999 it is 1,047,185,271, which
    // fits, but raising kGames past about 20,500 would overflow it.
    g.spotting_damage = static_cast<std::uint64_t>((i * 104'729) % 50'000);
    g.frags = i % 6;
    g.raw_xp = (i * 31) % 4000;
    g.base_xp = (i * 17) % 2000;
    // Remainder 2 sets neither flag, so the session also holds games that are neither a win nor a
    // loss.
    g.is_win = i % 3 == 0;
    g.is_loss = i % 3 == 1;
    g.is_div = i % 5 == 0;
    g.match_group = i % 4 == 0 ? "ranked" : "pvp";
    if (i % 10 == 0) g.achievements = {{4, "First Blood", "The first kill", "PCH_FirstBlood", 1}};
    games.push_back(std::move(g));
  }
  // sort_games works on a whole SessionStats, so the games pass through a temporary one.
  stats::SessionStats sorted;
  sorted.games = std::move(games);
  ss::sort_games(sorted);
  // A member of a local object is not moved implicitly on return; without std::move all 10,000
  // games would be copied.
  return std::move(sorted.games);
}

// Makes an SQL string literal by doubling each single quote: l'or becomes 'l''or'. Without the
// doubling, a quote in a name would end the literal early.
std::string sql_text(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

void BM_SaveTenThousandGamesAgainstShellInsert(benchmark::State& state) {
  krev_core::TempDir dir{"qh-session-stats-bench"};
  // Each side has its own file, so neither waits for the other's lock or replaces its rows. The
  // same call opens both, which gives the shell's script the table it inserts into.
  auto pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "quillhaven.db");
  auto shell_pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "shell.db");
  if (!pool || !shell_pool) std::abort();
  auto working =
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  const auto games = session_games();
  {
    // The write guard lasts only for this block and is released before any save begins.
    auto write = working->records->write();
    working->records->value().session_stats.games = games;
  }
  db::StateContext context;
  context.handles = working->persisted_handles();
  context.forms = db::stored_forms::state_forms();
  context.protector = std::make_shared<const quillhaven_config::settings::CredentialProtector>(
      quillhaven_config::settings::CredentialProtector::from_key({}));

  // The same rows with the same stored achievements, as one script of the shell.
  const auto script = dir.path() / "insert.sql";
  {
    // The block ends the stream's life, which flushes and closes the script before the shell reads
    // it.
    std::ofstream out(script);
    // Deleting first makes each run replace the same 10,000 rows instead of adding to them. The
    // single transaction spares the shell a commit per row.
    out << "BEGIN IMMEDIATE;\nDELETE FROM session_stats;\n";
    for (const auto& g : games) {
      const auto achievements = context.forms.achievements.encode(g.achievements).value_or("[]");
      out << "INSERT INTO session_stats (sort_key, ship_name, ship_id, player_id, game_time, match_group, damage, "
             "spotting_damage, frags, raw_xp, base_xp, is_win, is_loss, is_draw, is_div, achievements) VALUES ("
          << sql_text(g.sort_key) << ", " << sql_text(g.ship_name) << ", " << g.ship_id << ", " << g.player_id << ", "
          << sql_text(g.game_time) << ", " << sql_text(g.match_group) << ", " << g.damage << ", " << g.spotting_damage
          << ", " << g.frags << ", " << g.raw_xp << ", " << g.base_xp << ", " << int{g.is_win} << ", " << int{g.is_loss}
          << ", " << int{g.is_draw} << ", " << int{g.is_div} << ", " << sql_text(achievements) << ");\n";
    }
    out << "COMMIT;\n";
  }
  // The shell side's time includes starting the process and parsing the script. Its output is
  // discarded, so only the exit status tells of a failure.
  const std::string command =
      "sqlite3 '" + (dir.path() / "shell.db").string() + "' < '" + script.string() + "' > /dev/null 2>&1";
  qh_bench::interleaved(
      state, 1,
      [&] {
        if (!db::write_app_state(*pool, context)) state.SkipWithError("the save failed");
      },
      [&] {
        if (std::system(command.c_str()) != 0) state.SkipWithError("the sqlite3 shell failed");
      });
  state.counters["games"] = kGames;
}
BENCHMARK(BM_SaveTenThousandGamesAgainstShellInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

// Every ship expects 50000 damage, 1 frag and 50 % wins a battle.
ss::ExpectedValuesData expected_values() {
  // The keys are the ids as decimal text, over the same 200 ids that session_games uses, so a
  // rated run finds an entry for each ship.
  ss::ExpectedValuesData expected;
  for (int s = 0; s < kShips; ++s) {
    expected.data.emplace(std::to_string(4'000'000'000ULL + static_cast<std::uint64_t>(s)),
                          krev_replay_insights::expected_values::ShipExpectedValues{50000, 1.0, 50.0});
  }
  return expected;
}

// ships and keys are not counts: they add up ids and key bytes, so that the loop has to read those
// fields too.
struct Sums {
  std::uint64_t damage = 0, spotting = 0, wins = 0, decided = 0, ships = 0, keys = 0;
  std::int64_t frags = 0, raw_xp = 0, base_xp = 0;
};

// The fields the aggregates read, each game once: the figures, the outcome, the ship and the sort key's text.
Sums plain_sums(const stats::SessionStats& session) {
  Sums sums;
  for (const auto& g : session.games) {
    sums.damage += g.damage;
    sums.spotting += g.spotting_damage;
    sums.frags += g.frags;
    sums.raw_xp += g.raw_xp;
    sums.base_xp += g.base_xp;
    sums.wins += g.is_win ? 1 : 0;
    sums.decided += g.is_win || g.is_loss || g.is_draw ? 1 : 0;
    sums.ships += g.ship_id;
    // back() is undefined on an empty string, hence the test. The cast keeps bytes above 127 from
    // being added as negative numbers.
    sums.keys += g.sort_key.empty() ? 0 : static_cast<unsigned char>(g.sort_key.back());
  }
  return sums;
}

// What the Overview computes each frame: the summary line's figures and the ship sections' totals.
void BM_OverviewAggregatesAgainstPlainLoop(benchmark::State& state) {
  stats::SessionStats session;
  session.games = session_games();
  // Argument 1 sets the limit to 5,000, half the session. The plain loop ignores the limit and
  // still sums all 10,000 games, so limited and unlimited runs share one baseline.
  session.game_count_limit = state.range(0) == 0 ? std::nullopt : std::optional<std::uint64_t>(5000);
  const auto values = expected_values();
  // A null pointer stands for a run without expected values. Otherwise it points at the local
  // above, which outlives the timed calls.
  const ss::ExpectedValuesData* expected = state.range(1) == 0 ? nullptr : &values;
  qh_bench::interleaved(
      state, 20,
      [&] {
        auto figures = ss::overview_figures(session, expected);
        benchmark::DoNotOptimize(figures.ships.data());
      },
      [&] { benchmark::DoNotOptimize(plain_sums(session)); });
  state.counters["games"] = kGames;
}
// The product gives four runs: with and without the limit, each with and without expected values.
BENCHMARK(BM_OverviewAggregatesAgainstPlainLoop)
    ->ArgNames({"limit", "rated"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same figures from one scan per aggregate, as the Overview asked them before.
void BM_SeparateAggregatesAgainstPlainLoop(benchmark::State& state) {
  stats::SessionStats session;
  session.games = session_games();
  session.game_count_limit = state.range(0) == 0 ? std::nullopt : std::optional<std::uint64_t>(5000);
  // Expected values are passed in each run here, so the runs to set beside these are the
  // overview's with rated at 1.
  const auto expected = expected_values();
  qh_bench::interleaved(
      state, 20,
      [&] {
        const auto window = ss::session_window(session);
        benchmark::DoNotOptimize(window.data());
        benchmark::DoNotOptimize(ss::win_rate(session));
        benchmark::DoNotOptimize(ss::session_rating(session, &expected));
        benchmark::DoNotOptimize(ss::max_damage_game(session));
        benchmark::DoNotOptimize(ss::best_frags_game(session));
        auto summaries = ss::ship_summaries(session);
        benchmark::DoNotOptimize(summaries.size());
      },
      [&] { benchmark::DoNotOptimize(plain_sums(session)); });
  state.counters["games"] = kGames;
}
// The argument is a switch, not the limit itself: 1 selects the limit of 5,000 games.
BENCHMARK(BM_SeparateAggregatesAgainstPlainLoop)->ArgName("limit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
