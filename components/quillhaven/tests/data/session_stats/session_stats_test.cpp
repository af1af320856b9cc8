#include "quillhaven/data/session_stats/session_stats.hpp"

#include "dovuzeruro/game_params/provider.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <tuple>
#include <unordered_set>

namespace {

namespace gp = dovuzeruro::game_params;
using namespace quillhaven::data::session_stats;
using quillhaven::state::tabs::stats::DivisionFilter;

// A game identified by its ship and time; the other fields as the cases need them.
PerGameStat game(std::uint64_t ship, std::string game_time, std::uint64_t damage = 0, std::int64_t frags = 0) {
  PerGameStat g;
  g.ship_id = ship;
  g.ship_name = "Ship " + std::to_string(ship);
  g.game_time = std::move(game_time);
  g.player_id = 7;
  g.damage = damage;
  g.frags = frags;
  return g;
}

// Games at 01.01.2025 10:00:0<i>, one a second, in session order.
PerGameStat nth(int i, std::uint64_t ship) { return game(ship, "01.01.2025 10:00:0" + std::to_string(i)); }

std::vector<std::string> times(const GameRefs& games) {
  std::vector<std::string> out;
  for (const auto* g : games) out.push_back(g->game_time.substr(g->game_time.size() - 1));
  return out;
}

class Catalogue final : public gp::GameDataLookup {
 public:
  std::map<std::string, std::string, std::less<>> texts;
  std::optional<std::string> localized_param_name(const gp::Param&) const override { return std::nullopt; }
  std::optional<std::string> translate_key(std::string_view key) const override {
    auto it = texts.find(key);
    return it == texts.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<gp::SharedParam> game_param_by_id(gp::GameParamId) const override { return std::nullopt; }
  std::span<const dovuzeruro::rpc::EntitySpec> entity_specs() const override { return {}; }
};

// Ships 1 and 2 expect 50000 damage, 1 frag and 50 % wins a battle; ship 999 is listed without values.
ExpectedValuesData expected_values() {
  auto parsed = ExpectedValuesData::from_json(
      R"({"time":1,"data":{"1":{"average_damage_dealt":50000,"average_frags":1.0,"win_rate":50.0},)"
      R"("2":{"average_damage_dealt":50000,"average_frags":1.0,"win_rate":50.0},"999":[]}})");
  EXPECT_TRUE(parsed.has_value());
  return parsed ? std::move(*parsed) : ExpectedValuesData{};
}

}  // namespace

TEST(SessionStatsModel, AddGameReplacesTheSameGameOfTheSamePlayerOnly) {
  SessionStats stats;
  add_game(stats, game(1, "15.03.2025 20:14:07", 100));
  auto again = game(1, "15.03.2025 20:14:07", 900);
  add_game(stats, again);
  ASSERT_EQ(stats.games.size(), 1u) << "same game_time and player_id: replaced";
  EXPECT_EQ(stats.games[0].damage, 900u) << "the new values are kept";
  EXPECT_EQ(stats.games[0].sort_key, "2025-03-15 20:14:07");

  auto other_player = game(1, "15.03.2025 20:14:07", 5);
  other_player.player_id = 8;
  add_game(stats, other_player);
  EXPECT_EQ(stats.games.size(), 2u) << "the same battle from another player's replay is another game";

  // Added earlier in time: sorted before the others; a stored key is not derived again.
  auto earlier = game(2, "14.03.2025 09:00:00");
  add_game(stats, earlier);
  auto keyed = game(3, "not a date");
  keyed.sort_key = "2025-03-15 20:14:07";
  add_game(stats, keyed);
  std::vector<std::uint64_t> ships;
  for (const auto& g : stats.games) ships.push_back(g.ship_id);
  EXPECT_EQ(ships, (std::vector<std::uint64_t>{2, 1, 1, 3})) << "equal keys keep the order they were added in";
}

TEST(SessionStatsModel, SortGamesIsStableByBytesAndFillsMissingKeys) {
  SessionStats stats;
  auto with_key = [](std::string key, std::uint64_t ship) {
    auto g = game(ship, "");
    g.sort_key = std::move(key);
    return g;
  };
  stats.games = {with_key("2025-03-15 20:14:07", 1), with_key("\xC3\xA9t\xC3\xA9", 2),   with_key("2025-03-15", 3),
                 game(4, "15.03.2025 20:14:07"),     with_key("2025-03-15 20:14:07", 5), game(6, "2025-03-15")};
  sort_games(stats);
  std::vector<std::uint64_t> ships;
  for (const auto& g : stats.games) ships.push_back(g.ship_id);
  // A proper prefix first; a byte above 0x7F after every ASCII text; equal keys in their earlier order.
  EXPECT_EQ(ships, (std::vector<std::uint64_t>{3, 6, 1, 4, 5, 2}));
  EXPECT_EQ(stats.games[3].sort_key, "2025-03-15 20:14:07");
  EXPECT_EQ(stats.games[1].sort_key, "2025-03-15") << "a time without a space is its own key";
}

TEST(SessionStatsModel, RemoveShipGamesKeepsTheOthersInOrder) {
  SessionStats stats;
  for (int i = 0; i < 5; ++i) stats.games.push_back(nth(i, i % 2 == 0 ? 1 : 2));
  EXPECT_EQ(remove_ship_games(stats, 1), 3u);
  EXPECT_EQ(times(filtered_games(stats, stats.games)), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(remove_ship_games(stats, 1), 0u);
}

TEST(SessionStatsModel, WindowsApplyTheLimitAndTheFilters) {
  // Games 0..5 in session order; ships 1,2,1,1,2,1; 1 and 4 in a division; 5 in "ranked".
  SessionStats base;
  const std::uint64_t ships[] = {1, 2, 1, 1, 2, 1};
  for (int i = 0; i < 6; ++i) {
    auto g = nth(i, ships[i]);
    g.is_div = i == 1 || i == 4;
    g.match_group = i == 5 ? "ranked" : "pvp";
    base.games.push_back(std::move(g));
  }
  struct Case {
    const char* what;
    std::optional<std::uint64_t> limit;
    DivisionFilter division;
    std::vector<std::string> modes;
    std::vector<std::string> session;
    std::vector<std::string> per_ship;
  };
  const Case cases[] = {
      {"no limit",
       std::nullopt,
       DivisionFilter::All,
       {},
       {"0", "1", "2", "3", "4", "5"},
       {"0", "1", "2", "3", "4", "5"}},
      {"limit over the count",
       10,
       DivisionFilter::All,
       {},
       {"0", "1", "2", "3", "4", "5"},
       {"0", "1", "2", "3", "4", "5"}},
      {"limit 0", 0, DivisionFilter::All, {}, {}, {}},
      {"limit 2", 2, DivisionFilter::All, {}, {"4", "5"}, {"1", "3", "4", "5"}},
      {"limit before the division filter", 3, DivisionFilter::SoloOnly, {}, {"3", "5"}, {"2", "3", "5"}},
      {"division games only", std::nullopt, DivisionFilter::DivOnly, {}, {"1", "4"}, {"1", "4"}},
      {"one mode", 1, DivisionFilter::All, {"pvp"}, {}, {"3", "4"}},
      {"a mode no game has", std::nullopt, DivisionFilter::All, {"clan"}, {}, {}},
  };
  for (const auto& c : cases) {
    SessionStats stats = base;
    stats.game_count_limit = c.limit;
    stats.division_filter = c.division;
    stats.game_mode_filter = {c.modes.begin(), c.modes.end()};
    EXPECT_EQ(times(session_window(stats)), c.session) << c.what;
    EXPECT_EQ(times(recent_games_per_ship(stats)), c.per_ship) << c.what;
  }
}

TEST(SessionStatsModel, EmptySessionHasNoAggregates) {
  const SessionStats stats;
  const auto expected = expected_values();
  EXPECT_TRUE(session_window(stats).empty());
  EXPECT_TRUE(ship_summaries(stats).empty());
  EXPECT_TRUE(game_modes(stats).empty());
  EXPECT_EQ(decided_game_count(stats), 0u);
  EXPECT_EQ(win_rate(stats), std::nullopt);
  EXPECT_EQ(session_rating(stats, &expected).band, 255);
  EXPECT_EQ(max_damage_game(stats), std::nullopt);
  EXPECT_EQ(best_frags_game(stats), std::nullopt);
}

TEST(SessionStatsModel, AggregatesOfTheSessionWindow) {
  SessionStats stats;
  auto add = [&](std::uint64_t ship, std::uint64_t damage, std::int64_t frags, char outcome, std::string mode) {
    auto g = game(ship, "01.01.2025 10:00:0" + std::to_string(stats.games.size()), damage, frags);
    g.is_win = outcome == 'W';
    g.is_loss = outcome == 'L';
    g.is_draw = outcome == 'D';
    g.match_group = std::move(mode);
    stats.games.push_back(std::move(g));
  };
  add(9, 99999, 9, 'W', "zeta");  // outside the limit below
  add(1, 50000, 2, 'W', "pvp");
  add(2, 70000, 3, 'L', "");
  add(3, 70000, 1, '?', "pvp");
  add(4, 10000, 3, 'D', "\xC3\xA9");
  stats.game_count_limit = 4;

  EXPECT_EQ(decided_game_count(stats), 3u) << "a game without an outcome is not decided";
  ASSERT_TRUE(win_rate(stats));
  EXPECT_DOUBLE_EQ(*win_rate(stats), 100.0 / 3.0);
  EXPECT_EQ(max_damage_game(stats), (std::pair<std::uint64_t, std::uint64_t>{3, 70000})) << "the later of equals";
  EXPECT_EQ(best_frags_game(stats), (std::pair<std::uint64_t, std::int64_t>{4, 3})) << "the later of equals";
  EXPECT_EQ(game_modes(stats), (std::vector<std::string>{"", "pvp", "zeta", "\xC3\xA9"})) << "every game, by bytes";

  stats.game_count_limit.reset();
  stats.division_filter = DivisionFilter::DivOnly;
  EXPECT_EQ(win_rate(stats), std::nullopt) << "no decided game: absent, not zero";
  EXPECT_EQ(game_modes(stats).size(), 4u) << "the filters do not narrow the modes";
}

TEST(SessionStatsModel, SummariesAndRatingOfTheWindows) {
  const auto expected = expected_values();
  SessionStats stats;
  auto add = [&](std::uint64_t ship, std::uint64_t damage, std::int64_t frags, bool win) {
    auto g = game(ship, "01.01.2025 10:00:0" + std::to_string(stats.games.size()), damage, frags);
    g.is_win = win;
    g.is_loss = !win;
    add_game(stats, std::move(g));
  };
  add(1, 40000, 0, false);
  add(1, 60000, 2, true);
  add(2, 50000, 1, true);
  add(999, 1000, 0, false);
  add(1, 80000, 3, true);

  const auto rating = session_rating(stats, &expected);
  const krev_replay_insights::expected_values::ShipBattleTotals totals[] = {{1, 180000, 5, 3, 2}, {2, 50000, 1, 1, 1}};
  const auto direct = ExpectedValuesData::rating(&expected, totals);
  ASSERT_TRUE(direct);
  EXPECT_NEAR(rating.rating, direct->value, 1e-9) << "every ship with values counts; ship 999 adds nothing";
  EXPECT_EQ(rating.band, direct->band);
  EXPECT_EQ(session_rating(stats, nullptr).band, 255);
  // The last two games, then only those without a match group: ship 999's game alone.
  for (auto& g : stats.games) g.match_group = g.ship_id == 999 ? "" : "pvp";
  stats.game_mode_filter = {""};
  stats.game_count_limit = 2;
  EXPECT_EQ(session_rating(stats, &expected).band, 255) << "only a ship without values in the window";

  stats.game_mode_filter.clear();
  const auto summaries = ship_summaries(stats);
  ASSERT_EQ(summaries.size(), 3u);
  const auto& first = summaries.at(1);
  EXPECT_EQ(first.games, 2u) << "the last two games of ship 1";
  EXPECT_EQ(first.damage.total, 140000u);
  EXPECT_EQ(first.latest_sort_key, "2025-01-01 10:00:04");
  EXPECT_EQ(summaries.at(2).games, 1u);
}

TEST(SessionStatsModel, AchievementTextsFromTheCatalogueOrAsStored) {
  const SerializableAchievement medal{4, "Stored name", "Stored text", "PCH_Medal", 2};
  Catalogue catalogue;
  catalogue.texts = {{"IDS_ACHIEVEMENT_PCH_Medal", "Medal"}, {"IDS_ACHIEVEMENT_DESCRIPTION_PCH_Medal", "Earned"}};
  EXPECT_EQ(achievement_display_name(medal, &catalogue), "Medal");
  EXPECT_EQ(achievement_description(medal, &catalogue), "Earned");
  EXPECT_EQ(achievement_display_name(medal, nullptr), "Stored name");
  auto other_case = medal;
  other_case.icon_key = "pch_medal";
  EXPECT_EQ(achievement_display_name(other_case, &catalogue), "Stored name") << "the key is used as stored";
  EXPECT_EQ(achievement_description(other_case, &catalogue), "Stored text");
}

TEST(SessionStatsModel, GroupsManyShipsInTheOrderTheyFirstCome) {
  SessionStats stats;
  // 300 ships, ids apart only in their high or their low bits, each played twice and interleaved.
  std::vector<std::uint64_t> ids;
  for (std::uint64_t i = 0; i < 150; ++i) ids.push_back(i << 40);
  for (std::uint64_t i = 0; i < 150; ++i) ids.push_back((1ULL << 63) | i);
  for (int round = 0; round < 2; ++round) {
    for (const auto id : ids) stats.games.push_back(game(id, "01.01.2025 10:00:00", round == 0 ? 1 : 2));
  }
  const auto groups = games_by_ship(filtered_games(stats, stats.games));
  ASSERT_EQ(groups.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(groups[i].first, ids[i]);
    ASSERT_EQ(groups[i].second.size(), 2u);
    EXPECT_EQ(groups[i].second[0]->damage, 1u) << "each group in session order";
    EXPECT_EQ(groups[i].second[1]->damage, 2u);
  }
  const auto summaries = ship_summaries(stats);
  ASSERT_EQ(summaries.size(), ids.size());
  for (const auto& [ship, games] : groups) {
    EXPECT_EQ(summaries.at(ship), quillhaven_viewmodel::session_stats::summarize_games(games)) << ship;
  }
  stats.game_count_limit = 1;
  const auto recent = recent_games_per_ship(stats);
  ASSERT_EQ(recent.size(), ids.size());
  EXPECT_TRUE(std::ranges::all_of(recent, [](const PerGameStat* g) { return g->damage == 2; }));
  EXPECT_EQ(ship_summaries(stats).size(), ids.size());
}

// The one-scan figures of the Overview against the aggregates one by one, where the limit makes the session
// window a part of the per-ship window and the ships come first in another order in each.
TEST(SessionStatsModel, OverviewFiguresAgreeWithEachAggregate) {
  const auto expected = expected_values();
  SessionStats base;
  // Ships 1, 2, 999 first; the last three games are ships 999, 2 then 1.
  const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int64_t, char, bool>> games = {
      {1, 40000, 0, 'L', false}, {2, 90000, 4, 'W', true},  {999, 1000, 0, 'L', false}, {1, 60000, 2, 'W', false},
      {2, 20000, 4, 'D', true},  {999, 5000, 1, 'W', true}, {2, 70000, 1, 'L', false},  {1, 70000, 3, '?', false},
  };
  for (const auto& [ship, damage, frags, outcome, div] : games) {
    auto g = game(ship, "01.01.2025 10:00:0" + std::to_string(base.games.size()), damage, frags);
    g.is_win = outcome == 'W';
    g.is_loss = outcome == 'L';
    g.is_draw = outcome == 'D';
    g.is_div = div;
    g.match_group = div ? "ranked" : "pvp";
    add_game(base, std::move(g));
  }
  struct Case {
    const char* name;
    std::optional<std::uint64_t> limit;
    DivisionFilter division;
    std::unordered_set<std::string> modes;
  };
  const Case cases[] = {{"everything", std::nullopt, DivisionFilter::All, {}},
                        {"last three", 3, DivisionFilter::All, {}},
                        {"last two of each ship", 2, DivisionFilter::All, {}},
                        {"solo of the last five", 5, DivisionFilter::SoloOnly, {}},
                        {"ranked only", std::nullopt, DivisionFilter::All, {"ranked"}},
                        {"nothing passes", 4, DivisionFilter::DivOnly, {"pvp"}}};
  for (const Case& c : cases) {
    SessionStats stats = base;
    stats.game_count_limit = c.limit;
    stats.division_filter = c.division;
    stats.game_mode_filter = c.modes;
    for (const ExpectedValuesData* values : {static_cast<const ExpectedValuesData*>(nullptr), &expected}) {
      SCOPED_TRACE(std::string(c.name) + (values ? " rated" : ""));
      const auto figures = overview_figures(stats, values);
      EXPECT_EQ(figures.session, session_summary(stats, values));
      const auto window = session_window(stats);
      EXPECT_EQ(figures.session.games, window.size());
      EXPECT_EQ(figures.session.decided, decided_game_count(stats));
      EXPECT_EQ(figures.session.win_rate(), win_rate(stats));
      EXPECT_EQ(figures.session.max_damage, max_damage_game(stats));
      EXPECT_EQ(figures.session.best_frags, best_frags_game(stats));
      EXPECT_EQ(figures.session.rating, session_rating(stats, values));
      std::int64_t frags = 0;
      for (const auto* g : window) frags += g->frags;
      EXPECT_EQ(figures.session.frags, frags);

      const auto groups = games_by_ship(recent_games_per_ship(stats));
      ASSERT_EQ(figures.ships.size(), groups.size());
      for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(figures.ships[i].summary, quillhaven_viewmodel::session_stats::summarize_games(groups[i].second));
        const auto rating =
            values ? quillhaven_viewmodel::session_stats::ship_rating_summary(groups[i].second, *values) : std::nullopt;
        EXPECT_EQ(figures.ships[i].rating, rating);
      }
      const auto totals = ship_totals(stats, values);
      ASSERT_EQ(totals.size(), figures.ships.size());
      for (std::size_t i = 0; i < totals.size(); ++i) {
        EXPECT_EQ(totals[i].summary, figures.ships[i].summary);
        EXPECT_EQ(totals[i].rating, figures.ships[i].rating);
      }
    }
  }
  // The plain figures of the last three games (999 W, 2 L, 1 no outcome) and a rating for ships 1 and 2 only.
  SessionStats last_three = base;
  last_three.game_count_limit = 3;
  const auto figures = overview_figures(last_three, &expected);
  EXPECT_EQ(figures.session.games, 3u);
  EXPECT_EQ(figures.session.wins, 1u);
  EXPECT_EQ(figures.session.losses, 1u);
  EXPECT_EQ(figures.session.decided, 2u);
  EXPECT_EQ(figures.session.frags, 5);
  EXPECT_EQ(figures.session.max_damage, (std::pair<std::uint64_t, std::uint64_t>{1, 70000})) << "the later of equals";
  EXPECT_EQ(figures.session.best_frags, (std::pair<std::uint64_t, std::int64_t>{1, 3}));
  EXPECT_LT(figures.session.rating.band, 8);
  ASSERT_EQ(figures.ships.size(), 3u) << "every ship keeps its last three games";
  EXPECT_EQ(figures.ships[0].summary.ship_id, 1u);
  EXPECT_EQ(figures.ships[0].summary.games, 3u);
  EXPECT_EQ(figures.ships[2].summary.ship_id, 999u);
  EXPECT_FALSE(figures.ships[2].rating) << "listed without values";
}

namespace {

namespace ev = krev_replay_insights::expected_values;

// The Overview's figures worked out the plain way, a list per window and each game rated on its own, to hold
// the one-scan figures to, value for value.
struct Reference {
  SessionSummary session;
  std::vector<ShipTotals> ships;
};

Reference reference_figures(const SessionStats& stats, const ExpectedValuesData* expected) {
  const auto passes = [&](const PerGameStat& g) {
    if (stats.division_filter == DivisionFilter::SoloOnly && g.is_div) return false;
    if (stats.division_filter == DivisionFilter::DivOnly && !g.is_div) return false;
    return stats.game_mode_filter.empty() || stats.game_mode_filter.contains(g.match_group);
  };
  const std::size_t n = stats.games.size();
  const std::size_t limit = stats.game_count_limit.value_or(n);
  Reference out;
  SessionSummary& s = out.session;
  std::vector<std::uint64_t> session_ships;
  std::map<std::uint64_t, ev::ShipBattleTotals> session_totals;
  for (std::size_t i = n - std::min<std::size_t>(limit, n); i < n; ++i) {
    const PerGameStat& g = stats.games[i];
    if (!passes(g)) continue;
    ++s.games;
    s.wins += g.is_win;
    s.losses += g.is_loss;
    s.draws += g.is_draw;
    s.decided += g.is_win || g.is_loss || g.is_draw;
    s.frags += g.frags;
    if (!s.max_damage || g.damage >= s.max_damage->second) s.max_damage = std::pair{g.ship_id, g.damage};
    if (!s.best_frags || g.frags >= s.best_frags->second) s.best_frags = std::pair{g.ship_id, g.frags};
    if (!session_totals.contains(g.ship_id)) session_ships.push_back(g.ship_id);
    auto& t = session_totals[g.ship_id];
    t.ship_id = g.ship_id;
    t.damage += g.damage;
    t.frags += g.frags;
    ++t.battles;
    t.wins += g.is_win;
  }
  if (expected != nullptr) {
    std::vector<ev::ShipBattleTotals> totals;
    for (const auto ship : session_ships) totals.push_back(session_totals[ship]);
    if (const auto rated = ExpectedValuesData::rating(expected, totals)) s.rating = {rated->band, rated->value};
  }

  // Per ship: its last `limit` filtered games.
  std::vector<std::uint64_t> ships;
  std::map<std::uint64_t, std::vector<const PerGameStat*>> by_ship;
  for (const PerGameStat& g : stats.games) {
    if (!passes(g)) continue;
    if (!by_ship.contains(g.ship_id)) ships.push_back(g.ship_id);
    by_ship[g.ship_id].push_back(&g);
  }
  std::erase_if(ships, [&](std::uint64_t ship) {
    auto& games = by_ship[ship];
    if (games.size() > limit) games.erase(games.begin(), games.end() - static_cast<std::ptrdiff_t>(limit));
    return games.empty();
  });
  // Ships in the order of the first game of their window.
  std::ranges::sort(ships, {}, [&](std::uint64_t ship) { return by_ship[ship].front(); });
  for (const auto ship : ships) {
    const auto& games = by_ship[ship];
    ShipTotals t;
    GamesSummary& sum = t.summary;
    sum.ship_id = ship;
    sum.games = games.size();
    const auto spread = [&](auto& stat, auto field) {
      for (const PerGameStat* g : games) {
        const auto v = (*g).*field;
        stat.lowest = stat.lowest ? std::min(*stat.lowest, v) : v;
        stat.highest = stat.highest ? std::max(*stat.highest, v) : v;
        stat.total += v;
      }
    };
    spread(sum.damage, &PerGameStat::damage);
    spread(sum.spotting_damage, &PerGameStat::spotting_damage);
    spread(sum.frags, &PerGameStat::frags);
    spread(sum.raw_xp, &PerGameStat::raw_xp);
    spread(sum.base_xp, &PerGameStat::base_xp);
    std::uint32_t wins = 0;
    for (const PerGameStat* g : games) {
      sum.latest_sort_key = std::max(sum.latest_sort_key, g->sort_key);
      sum.wins += g->is_win;
      sum.losses += !g->is_win && g->is_loss;
      sum.draws += !g->is_win && !g->is_loss && g->is_draw;
      wins += g->is_win;
    }
    const auto values = ev::expected_values_for_ship(expected, ship);
    if (values) {
      std::optional<double> lowest, highest;
      for (const PerGameStat* g : games) {
        ev::RatingSums one;
        one.add(*values, static_cast<double>(g->damage), static_cast<double>(g->frags), g->is_win ? 1 : 0, 1);
        const auto r = ev::rating_of_sums(one);
        if (!r) continue;
        lowest = lowest ? std::min(*lowest, r->value) : r->value;
        highest = highest ? std::max(*highest, r->value) : r->value;
      }
      ev::RatingSums group;
      group.add(*values, static_cast<double>(sum.damage.total), static_cast<double>(sum.frags.total), wins,
                static_cast<std::uint32_t>(games.size()));
      const auto average = ev::rating_of_sums(group);
      if (lowest && average) {
        t.rating = quillhaven_viewmodel::session_stats::RatingSpread{{*lowest, ev::rating_band_for(*lowest)},
                                                                     {*highest, ev::rating_band_for(*highest)},
                                                                     {average->value, average->band}};
      }
    }
    out.ships.push_back(std::move(t));
  }
  return out;
}

}  // namespace

// Many games over a few dozen ships, some without values, one whose values make ratings infinite: the one-scan
// figures equal the plain way's exactly, for each window and filter.
TEST(SessionStatsModel, OverviewFiguresEqualThePlainWorkingOut) {
  std::mt19937_64 random(67);
  SessionStats base;
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t ship = 100 + random() % 30;
    char time[32];
    // Keys of one minute come back every 180 games, so that some differ only in their seconds, or not at all.
    std::snprintf(time, sizeof time, "%02d.01.2025 %02d:%02d:%02d", 1 + i / 1000, i / 60 % 3, i % 60,
                  static_cast<int>(random() % 60));
    // Repeated damage, and now and then more frags or damage than most games make.
    const auto pick = random() % 100;
    const std::uint64_t damage = pick < 25 ? 60000 : pick < 28 ? 5'000'000'000 + random() % 1000 : random() % 150'000;
    const auto frags = static_cast<std::int64_t>(pick >= 95 ? 8 + random() % 4 : random() % 6);
    auto g = game(ship, time, damage, frags);
    g.spotting_damage = random() % 90'000;
    g.raw_xp = static_cast<std::int64_t>(random() % 4000) - 10;
    g.base_xp = static_cast<std::int64_t>(random() % 2000);
    const auto outcome = random() % 7;
    g.is_win = outcome < 3 || outcome == 6;
    g.is_loss = outcome >= 3 && outcome < 6;
    g.is_draw = outcome == 5 || outcome == 6;  // a few games count in two outcomes
    g.is_div = random() % 4 == 0;
    g.match_group = random() % 3 == 0 ? "ranked" : "pvp";
    g.sort_key = quillhaven_viewmodel::session_stats::game_time_sort_key(g.game_time);
    base.games.push_back(std::move(g));
  }
  ExpectedValuesData expected;
  for (std::uint64_t ship = 100; ship < 125; ++ship) {
    expected.data.emplace(std::to_string(ship), ev::ShipExpectedValues{40000.0 + 1000.0 * static_cast<double>(ship % 7),
                                                                       0.7 + 0.05 * static_cast<double>(ship % 5),
                                                                       45.0 + static_cast<double>(ship % 11)});
  }
  expected.data.emplace("125", std::nullopt);                         // listed without values
  expected.data.emplace("126", ev::ShipExpectedValues{50000, 0, 0});  // frags and wins expected 0
  expected.data.emplace("127", ev::ShipExpectedValues{0, 1, 50});     // damage expected 0: no rating
  const ExpectedValuesData* rated = &expected;

  struct Case {
    std::optional<std::uint64_t> limit;
    DivisionFilter division;
    std::unordered_set<std::string> modes;
  };
  const Case cases[] = {{std::nullopt, DivisionFilter::All, {}}, {1000, DivisionFilter::All, {}},
                        {40, DivisionFilter::All, {}},           {5000, DivisionFilter::All, {}},
                        {7, DivisionFilter::SoloOnly, {"pvp"}},  {std::nullopt, DivisionFilter::DivOnly, {}},
                        {200, DivisionFilter::All, {"ranked"}},  {0, DivisionFilter::All, {}}};
  for (const Case& c : cases) {
    SessionStats stats = base;
    stats.game_count_limit = c.limit;
    stats.division_filter = c.division;
    stats.game_mode_filter = c.modes;
    for (const ExpectedValuesData* values : {static_cast<const ExpectedValuesData*>(nullptr), rated}) {
      SCOPED_TRACE(::testing::Message() << "limit " << c.limit.value_or(0) << " division "
                                        << static_cast<int>(c.division) << " modes " << c.modes.size()
                                        << (values ? " rated" : ""));
      const auto want = reference_figures(stats, values);
      const auto figures = overview_figures(stats, values);
      EXPECT_EQ(figures.session, want.session);
      ASSERT_EQ(figures.ships.size(), want.ships.size());
      for (std::size_t i = 0; i < want.ships.size(); ++i) {
        EXPECT_EQ(figures.ships[i].summary, want.ships[i].summary) << "ship " << i;
        EXPECT_EQ(figures.ships[i].rating, want.ships[i].rating) << "ship " << i;
      }
      EXPECT_EQ(session_summary(stats, values), want.session);
    }
  }
}
