#include "quillhaven/data/session_stats/session_stats.hpp"

#include "dovuzeruro/game_params/provider.hpp"

#include <gtest/gtest.h>

#include <map>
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
