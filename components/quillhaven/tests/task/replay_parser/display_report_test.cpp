// The display report of a parsed battle: its outcome, rows and failures, the column order upkeep and the
// personal-rating fill.

#include "quillhaven/task/replay_parser/display_report.hpp"

#include "krev_core/temp_dir.hpp"
#include "sample_build.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace quillhaven::task::replay_parser {
namespace {

using krev_battle_world::report::BattleReport;
using testing::FakeSession;
using testing::open_sample;
using testing::sample_build;
using testing::sample_build_text;

// The sample replay parsed once; tests copy its battle report and change what they check.
struct Parsed {
  // Kept side by side because BattleDisplayReport::build takes them as separate arguments, so a
  // test can pass a changed report with the untouched replay.
  SharedReplay replay;
  BattleReport report;
};
const Parsed& parsed_sample() {
  // Initialized on the first call and shared by all later ones, so the replay must not be modified
  // through it; tests that need to change a replay open their own. If parsing throws, the static
  // stays uninitialized and the next caller tries again.
  static const Parsed parsed = [] {
    auto replay = open_sample(0);
    auto result = replay->parse(sample_build_text());
    if (!result) throw std::runtime_error(result.error().to_string());
    return Parsed{replay, *result->battle_report};
  }();
  return parsed;
}

// The report with its post-battle results' winner team replaced (the sample's results name it second in
// "commonList").
BattleReport with_winner(const nlohmann::ordered_json& winner) {
  BattleReport report = parsed_sample().report;
  // ordered_json keeps the keys in their original order through parse and dump, so the winner
  // entry is the only content that changes.
  auto results = nlohmann::ordered_json::parse(report.battle_results.value());
  results["commonList"][1] = winner;
  report.battle_results = results.dump();
  return report;
}

// The session is a const reference and still records what the build asked of it, such as
// rows_built. A test that wants to look at those records has to pass its own, since the default
// one is gone after the call.
std::expected<BattleDisplayReport, std::string> build(const BattleReport& report, const FakeSession& session = {}) {
  return BattleDisplayReport::build(*parsed_sample().replay, report, sample_build(), session, false);
}

TEST(DisplayReport, TakesTheOutcomeFromTheNamedResults) {
  const BattleReport& base = parsed_sample().report;
  ASSERT_TRUE(base.self_player);
  const std::int64_t own = base.self_player->initial_state().team_id;
  const std::int64_t other = own == 0 ? 1 : 0;
  struct Case {
    const char* name;
    nlohmann::ordered_json winner;
    std::uint8_t outcome;
    std::uint8_t winner_team;
  };
  // The outcome is seen from the recorder's side: 0 for a win, 1 for a loss, 2 for a draw, 255 for
  // unknown. The last three winners are not usable team ids: 3.0 is no integer, "0" is text, and
  // 2^63 is one more than a signed 64-bit integer can hold, so none of them may be converted
  // quietly into a team.
  const Case cases[] = {
      {"own team", own, 0, static_cast<std::uint8_t>(own)},
      {"other team", other, 1, static_cast<std::uint8_t>(other)},
      {"draw", -1, 2, 0xFF},
      {"float", 3.0, 255, 255},
      {"text", "0", 255, 255},
      {"beyond signed 64-bit", std::uint64_t{1} << 63, 255, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto report = build(with_winner(c.winner));
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->outcome, c.outcome);
    // For an unknown outcome the winner team in the table is only a filler and is not compared. A
    // draw is compared, and has to give 0xFF.
    if (c.outcome != 255) {
      EXPECT_EQ(report->winner_team, c.winner_team);
    }
    // A winner that cannot be used costs only the outcome; the rest of the named results is kept.
    ASSERT_TRUE(report->named_results);
  }

  BattleReport no_results = base;
  // Text that is not JSON must not fail the build. The report is still made, just without named
  // results or an outcome.
  no_results.battle_results = "{not json";
  const auto undecodable = build(no_results);
  ASSERT_TRUE(undecodable) << undecodable.error();
  EXPECT_FALSE(undecodable->named_results);
  EXPECT_EQ(undecodable->outcome, 255);
}

TEST(DisplayReport, BuildsOneRowPerPlayerAndKnowsTheRecordingPlayer) {
  FakeSession session;
  session.debug = true;
  const auto report = build(parsed_sample().report, session);
  ASSERT_TRUE(report) << report.error();
  const BattleReport& base = parsed_sample().report;
  // Players and result records are paired by index, so the shorter list sets the number of rows;
  // the loop below relies on row i belonging to player i.
  EXPECT_EQ(report->player_rows.size(), std::min(base.players.size(), report->results.players.size()));
  EXPECT_EQ(session.rows_built, static_cast<int>(report->player_rows.size()));
  ASSERT_TRUE(report->self_player);
  EXPECT_EQ(report->self_player->relation(), 0U);
  EXPECT_EQ(report->game_version, base.game_version);
  EXPECT_TRUE(report->debug_mode);
  EXPECT_EQ(report->view_flag, 2);
  EXPECT_FALSE(report->initial_sort_done);
  EXPECT_FALSE(report->has_other_perspectives);
  EXPECT_EQ(report->column_order, std::vector<std::uint8_t>(kInitialColumnOrder.begin(), kInitialColumnOrder.end()));
  EXPECT_EQ(report->result_ratings.size(), report->results.players.size());
  for (std::size_t i = 0; i < report->player_rows.size(); ++i) {
    const auto& row = report->player_rows[i];
    EXPECT_EQ(row.player, base.players[i]);
    // The session has no expected values here, so the bands stay unset until a later fill.
    EXPECT_EQ(row.personal_rating_band, NO_RATING_BAND);
    EXPECT_EQ(row.relation == 0, row.player->relation() == 0);
  }

  // A spectator's replay: no recording player, so no outcome and no division for the rows.
  BattleReport spectator = base;
  // Only the player list changes: the copied report's own self_player is still set. The empty
  // self_player expected below therefore shows that the build looks for the recorder among the
  // players, by relation 0.
  std::erase_if(spectator.players, [](const auto& player) { return player->relation() == 0; });
  FakeSession spectator_session;
  const auto watched = build(spectator, spectator_session);
  ASSERT_TRUE(watched) << watched.error();
  EXPECT_FALSE(watched->self_player);
  EXPECT_EQ(watched->outcome, 255);
}

TEST(DisplayReport, DivisionMatesOfTheRecordingPlayerGetTheirOwnRelation) {
  BattleReport report = parsed_sample().report;
  auto built = build(report);
  ASSERT_TRUE(built) << built.error();
  PlayerResultRow self = *std::ranges::find_if(built->results.players, &PlayerResultRow::is_self);
  PlayerResultRow mate = built->results.players.back();
  ASSERT_FALSE(mate.is_self);
  // The divisions are set by hand so that the test does not depend on the sample holding a
  // division.
  self.division_id = 7;
  mate.division_id = 7;
  mate.relation = 1;
  const auto& build_data = sample_build();
  // The input refers to mate instead of copying it, so the assignments below show through without
  // building it again; mate has to outlive it.
  const PlayerRowInput input{
      report.players.back(), mate, self.division_id, self.account_id, build_data, "en-US", report, nullptr};
  // Relation 1 with the recorder's division 7 becomes 3. With division 8 it stays 1, and relation
  // 2 is passed on as it is.
  EXPECT_EQ(basic_player_row(input).relation, 3);
  mate.division_id = 8;
  EXPECT_EQ(basic_player_row(input).relation, 1);
  mate.relation = 2;
  EXPECT_EQ(basic_player_row(input).relation, 2);
}

TEST(DisplayReport, CachesFireChanceDataPerBuild) {
  FakeSession without;
  ASSERT_TRUE(build(parsed_sample().report, without));
  EXPECT_FALSE(without.seen_cache_folder);

  const krev_core::TempDir dir("qh-display-report");
  FakeSession with;
  with.data_dir = dir.path();
  ASSERT_TRUE(build(parsed_sample().report, with));
  // The folder ends in the build text, so data cached for one game build is not read for another.
  EXPECT_EQ(with.seen_cache_folder, dir.path() / "fire_sections" / sample_build_text());
}

TEST(DisplayReport, ConsecutiveBuildsTakeConsecutiveIds) {
  const auto first = build(parsed_sample().report);
  const auto second = build(parsed_sample().report);
  ASSERT_TRUE(first && second);
  // Holds only if no other report is built between the two calls.
  EXPECT_EQ(second->report_id, first->report_id + 1);
}

TEST(DisplayReport, FailsWithoutGameParametersOrADateTime) {
  const auto& base = parsed_sample();
  {
    // Shares the sample's file system but is given no game parameters, which is what the build has
    // to notice.
    auto bare = std::make_shared<data::game_data::SharedBuild>(data::game_data::BuildData(1, sample_build()->data.vfs));
    FakeSession session;
    const auto report = BattleDisplayReport::build(*base.replay, base.report, bare, session, false);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), "no game metadata?");
  }
  {
    // Opened separately because the next line changes its metadata, which would otherwise reach
    // the tests that share the parsed sample.
    auto replay = open_sample(0);
    // The text has the right shape but names a day that February does not have, so checking the
    // format alone would let it through.
    replay->file.meta.dateTime = "31.02.2026 10:00:00";
    FakeSession session;
    const auto report = BattleDisplayReport::build(*replay, base.report, sample_build(), session, true);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), "failed to parse replay timestamp");
  }
}

using quillhaven_config::settings::ReplaySettings;

// The replay settings with the five column switches as given.
ReplaySettings switches(bool raw_xp, bool observed, bool heals, bool received, bool distance) {
  // The five switches control columns 6, 8, 14, 10 and 15, in parameter order. The parameters are
  // all bool, so the compiler does not notice two swapped arguments.
  ReplaySettings settings;
  settings.show_raw_xp = raw_xp;
  settings.show_observed_damage = observed;
  settings.show_heals = heals;
  settings.show_received_damage = received;
  settings.show_distance_traveled = distance;
  return settings;
}

std::vector<std::uint8_t> synced(std::vector<std::uint8_t> order, const ReplaySettings& settings) {
  // The sync needs only the order and the settings, so a default report will do and no replay is
  // parsed.
  BattleDisplayReport report;
  report.column_order = std::move(order);
  report.sync_column_order(settings);
  return report.column_order;
}

TEST(DisplayReportColumns, KeepTheShownColumnsInIdOrder) {
  const std::vector<std::uint8_t> initial(kInitialColumnOrder.begin(), kInitialColumnOrder.end());
  std::vector<std::uint8_t> all(17);
  std::iota(all.begin(), all.end(), std::uint8_t{0});
  EXPECT_EQ(synced(initial, switches(true, true, true, true, true)), all);
  // Of the 17 ids, 6, 8, 10, 14 and 15 are optional; dropping them leaves the twelve that are
  // shown whatever the settings.
  EXPECT_EQ(synced(initial, switches(false, false, false, false, false)),
            (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 7, 9, 11, 12, 13, 16}));

  // Heals switched off and on again comes back between hits and distance traveled.
  const ReplaySettings on = switches(true, true, true, true, true);
  ReplaySettings no_heals = on;
  no_heals.show_heals = false;
  const auto without = synced(initial, no_heals);
  EXPECT_EQ(std::ranges::count(without, 14), 0);
  // The column is put back at the place of its id, not at the end: 14 goes between 13 and 15.
  const auto back = synced(without, on);
  EXPECT_EQ(back, all);

  // Each switch alone adds exactly its column.
  const std::pair<bool ReplaySettings::*, std::uint8_t> optional_columns[] = {
      {&ReplaySettings::show_raw_xp, 6},
      {&ReplaySettings::show_observed_damage, 8},
      {&ReplaySettings::show_heals, 14},
      {&ReplaySettings::show_received_damage, 10},
      {&ReplaySettings::show_distance_traveled, 15},
  };
  for (const auto& [flag, column] : optional_columns) {
    ReplaySettings one = switches(false, false, false, false, false);
    one.*flag = true;
    // Syncs twice, first down to the twelve fixed columns and then with one switch on, so the
    // column has to be added and cannot merely have survived from the initial order.
    const auto order = synced(synced(initial, switches(false, false, false, false, false)), one);
    EXPECT_EQ(order.size(), 13U);
    EXPECT_EQ(std::ranges::count(order, column), 1);
    EXPECT_TRUE(std::ranges::is_sorted(order));
  }
  EXPECT_EQ(results_column_key(14), "ui.replay.column.heals");
  // 17 is the first id past the last column and gives an empty key instead of an error.
  EXPECT_EQ(results_column_key(17), "");
}

ExpectedValuesData expected_for(const BattleDisplayReport& report) {
  std::string text = R"({"time": 1, "data": {)";
  bool first = true;
  for (const auto& record : report.results.players) {
    // The inner parentheses build a std::string first, since two string literals cannot be joined
    // with +. A ship that appears twice gives a repeated key with the same values, so it does not
    // matter which one is kept.
    text += (first ? "" : ",") + ("\"" + std::to_string(record.ship_id) + "\"") +
            R"(: {"average_damage_dealt": 1000, "average_frags": 0.5, "win_rate": 50})";
    first = false;
  }
  text += "}}";
  auto parsed = ExpectedValuesData::from_json(text);
  EXPECT_TRUE(parsed.has_value());
  // A function that returns a value cannot use ASSERT, so a parse failure is recorded above and
  // empty data is returned.
  return parsed ? std::move(*parsed) : ExpectedValuesData{};
}

TEST(DisplayReportRatings, FillsUnsetBandsOnceAndCopiesThemIntoTheRows) {
  auto report = build(parsed_sample().report);
  ASSERT_TRUE(report) << report.error();
  ASSERT_GE(report->results.players.size(), 2U);
  // One player without server results, and one row beyond the records keeping its own values.
  report->results.players.back().server_results.reset();
  PlayerRow extra;
  extra.personal_rating = 42;
  extra.personal_rating_band = 5;
  // Makes the rows outnumber the ratings, so the fill must stop at the last record and not index
  // past it.
  report->player_rows.push_back(extra);

  const ExpectedValuesData expected = expected_for(*report);
  report->fill_personal_ratings(expected);
  const auto once = report->result_ratings;
  const auto rows_once = report->player_rows;
  // Leaves out the last record, which lost its server results. Adding to i, rather than
  // subtracting from the size, avoids unsigned wraparound on an empty list.
  for (std::size_t i = 0; i + 1 < once.size(); ++i) {
    EXPECT_NE(once[i].band, NO_RATING_BAND) << i;
    EXPECT_EQ(report->player_rows[i].personal_rating_band, once[i].band);
    EXPECT_DOUBLE_EQ(report->player_rows[i].personal_rating, once[i].value);
  }
  EXPECT_EQ(once.back().band, NO_RATING_BAND);
  EXPECT_EQ(report->player_rows.back().personal_rating_band, 5);
  EXPECT_DOUBLE_EQ(report->player_rows.back().personal_rating, 42);

  // A second fill with other values changes nothing that is set.
  ExpectedValuesData harder = expected;
  // The expected damage goes from 1000 to 1e9, so any rating computed again would differ clearly
  // from the first one.
  for (auto& [ship, entry] : harder.data) entry->average_damage_dealt = 1e9;
  report->fill_personal_ratings(harder);
  EXPECT_EQ(report->result_ratings, once);
  for (std::size_t i = 0; i < rows_once.size(); ++i) {
    EXPECT_EQ(report->player_rows[i].personal_rating_band, rows_once[i].personal_rating_band);
  }
}

TEST(DisplayReportRatings, OnlyTheWinningSideCountsAWin) {
  const std::int64_t own = parsed_sample().report.self_player->initial_state().team_id;
  auto won = build(with_winner(own));
  auto lost = build(with_winner(own == 0 ? 1 : 0));
  ASSERT_TRUE(won && lost);
  // Both reports describe the same battle with the same ships, so one set of expected values
  // serves both, and the winner is the only difference between their ratings.
  const ExpectedValuesData expected = expected_for(*won);
  won->fill_personal_ratings(expected);
  lost->fill_personal_ratings(expected);
  EXPECT_EQ(won->recording_outcome(), 0);
  EXPECT_EQ(lost->recording_outcome(), 1);
  // The winning side's records rate higher, whichever side recorded the battle.
  for (std::size_t i = 0; i < won->results.players.size(); ++i) {
    SCOPED_TRACE(i);
    // Relation 0 is the recorder and 1 an ally. The 3 given to a division mate belongs to the
    // display row, so a record of the recorder's side is at most 1.
    const bool recorders_side = won->results.players[i].relation <= 1;
    const double on_win = won->result_ratings[i].value;
    const double on_loss = lost->result_ratings[i].value;
    // One check for both sides: an ally must rate higher in the won report, while an enemy must
    // not, because the enemy is the winner in the lost one.
    EXPECT_EQ(recorders_side, on_win > on_loss) << on_win << " vs " << on_loss;
  }

  // A draw is a win for nobody: every record rates as in the recorder's loss for its own side.
  auto draw = build(with_winner(-1));
  ASSERT_TRUE(draw);
  draw->fill_personal_ratings(expected);
  EXPECT_EQ(draw->recording_outcome(), 2);
  for (std::size_t i = 0; i < draw->results.players.size(); ++i) {
    const bool recorders_side = draw->results.players[i].relation <= 1;
    // A draw has to equal the rating each side gets when it loses: the recorder's side loses in
    // lost, the enemy in won.
    EXPECT_DOUBLE_EQ(draw->result_ratings[i].value,
                     recorders_side ? lost->result_ratings[i].value : won->result_ratings[i].value);
  }
}

TEST(DisplayReportRatings, TheReplayBuildFillsWhenExpectedValuesAreLoaded) {
  FakeSession session;
  auto replay = open_sample(0);
  ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
  EXPECT_EQ(replay->display_report->player_rows.front().personal_rating_band, NO_RATING_BAND);

  // Needs the first build's report, since the expected values are generated from the ship ids in
  // its results.
  session.expected = std::make_shared<const ExpectedValuesData>(expected_for(*replay->display_report));
  // Parses the same replay again. The new display report replaces the unrated one and is filled as
  // part of the build, with no separate fill call.
  ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
  EXPECT_NE(replay->display_report->player_rows.front().personal_rating_band, NO_RATING_BAND);
}

}  // namespace
}  // namespace quillhaven::task::replay_parser
