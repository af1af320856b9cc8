// The results report: naming the positional results, the outcome they state, and the per-opponent
// cross-fill between rows.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes.hpp"
#include "krev_replay_insights/battle_report/results_report.hpp"
#include "krev_replay_insights/replay_time/replay_time.hpp"

namespace {

namespace br = krev_replay_insights::battle_report;
using br::BattleOutcome;
using br::JsonValue;
using results_test::FakeLookup;

JsonValue json(std::string_view text) { return JsonValue::parse(text); }

const JsonValue kConstants = JsonValue::parse(R"({
    "COMMON_RESULTS": ["duration", "winner_team_id", 5, "duration"],
    "CLIENT_PUBLIC_RESULTS_INDICES": {"damage": 0, "interactions": 1, "exp": 2, "bad": -1, "frac": 0.0},
    "CLIENT_VEH_INTERACTION_DETAILS": ["damage_main_ap", "fires"]})");

TEST(NameResultFields, PositionsBecomeNames) {
  const auto named = br::name_battle_result_fields(json(R"({
      "commonList": [600, 1, "skipped", 650, "beyond the names"],
      "playersPublicInfo": {"7": [1200, {"8": [300, 2], "9": {"kept": 1}}], "8": {"already": "named"}},
      "other": [1]})"),
                                                   kConstants);
  // A repeated name keeps the later value; a name that is not text is skipped; extra values are dropped.
  EXPECT_EQ(named["commonList"], json(R"({"duration": 650, "winner_team_id": 1})"));
  // "exp" points at the array's length and is left out, as are indices that are not whole and non-negative.
  EXPECT_EQ(named["playersPublicInfo"]["7"],
            json(R"({"damage": 1200, "interactions": {"8": {"damage_main_ap": 300, "fires": 2}, "9": {"kept": 1}}})"));
  EXPECT_EQ(named["playersPublicInfo"]["8"], json(R"({"already": "named"})"));
  EXPECT_EQ(named["other"], json("[1]"));

  // Without tables everything stays positional.
  const auto raw = json(R"({"commonList": [1], "playersPublicInfo": {"7": [1]}})");
  EXPECT_EQ(br::name_battle_result_fields(raw, json("{}")), raw);
  EXPECT_EQ(br::name_battle_result_fields(json("[1]"), kConstants), json("[1]"));
}

TEST(OutcomeFromResults, WinnerAgainstTheRecordingTeam) {
  struct Case {
    const char* winner;
    std::int64_t self_team;
    std::optional<BattleOutcome> outcome;
    std::uint8_t winner_team;
  };
  const Case cases[] = {
      {"0", 0, BattleOutcome::Victory, 0},  {"1", 1, BattleOutcome::Victory, 1},
      {"1", 0, BattleOutcome::Defeat, 1},   {"-1", 0, BattleOutcome::Draw, 255},
      {"1.0", 1, std::nullopt, 0},          {"\"1\"", 1, std::nullopt, 0},
      {"18446744073709551615", 0, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.winner);
    const auto result =
        br::outcome_from_results(json(std::string(R"({"commonList": {"winner_team_id": )") + c.winner + "}}"), c.self_team);
    ASSERT_EQ(result.has_value(), c.outcome.has_value());
    if (result) {
      EXPECT_EQ(result->first, *c.outcome);
      EXPECT_EQ(result->second, c.winner_team);
    }
  }
  EXPECT_FALSE(br::outcome_from_results(json(R"({"commonList": [0]})"), 0));
}

br::PlayerResultRow row_with(std::int64_t account, const char* results) {
  br::PlayerResultRow row;
  row.account_id = account;
  if (results != nullptr) row.server_results = br::read_server_results(json(results), std::nullopt);
  return row;
}

TEST(CrossFill, ReceivedSideAndPercentages) {
  std::vector<br::PlayerResultRow> rows;
  // Target 1 has a record about attacker 2 but none about attacker 3.
  rows.push_back(row_with(1, R"({"damage": 0, "interactions": {"2": {"damage_main_ap": 50}}})"));
  rows.push_back(row_with(2, R"({"damage": 400, "interactions": {"1": {"damage_main_ap": 250, "damage_fire": 50},
                                                                  "3": {"damage_main_ap": 0}}})"));
  rows.push_back(row_with(3, R"({"damage": 100, "interactions": {"1": {"damage_flood": 100}}})"));
  rows.push_back(row_with(4, nullptr));  // no results: attacker 2's record about it stays one-sided
  rows[1].server_results->interactions[4].damage_dealt = 10;

  br::cross_fill_interactions(rows);

  const auto& of_1 = rows[0].server_results->interactions;
  ASSERT_EQ(of_1.size(), 2u);
  EXPECT_EQ(of_1.at(2).damage_received, 300u);
  EXPECT_EQ(of_1.at(2).received.damage_fire, 50u);
  EXPECT_EQ(of_1.at(2).damage_received_by_type, (br::FigureMap{{"damage_fire", 50}, {"damage_main_ap", 250}}));
  EXPECT_DOUBLE_EQ(of_1.at(2).damage_received_percentage, 75.0);
  EXPECT_EQ(of_1.at(2).dealt.damage_main_ap, 50u);  // the row's own side is kept
  EXPECT_EQ(of_1.at(3).damage_received, 100u);       // created for the received side only
  EXPECT_EQ(of_1.at(3).damage_dealt, 0u);
  EXPECT_DOUBLE_EQ(of_1.at(3).damage_received_percentage, 25.0);
  // Attacker 2's damage is 400: 300 of it went to player 1.
  EXPECT_DOUBLE_EQ(of_1.at(2).damage_received_inverse_percentage, 75.0);
  EXPECT_DOUBLE_EQ(of_1.at(3).damage_received_inverse_percentage, 100.0);

  const auto& of_2 = rows[1].server_results->interactions;
  // Player 1 received 400 in all; 2 dealt 300 of it. Player 1's damage is 0, so 2's received side stays 0.
  EXPECT_DOUBLE_EQ(of_2.at(1).damage_dealt_inverse_percentage, 75.0);
  EXPECT_EQ(of_2.at(1).damage_received, 50u);
  EXPECT_DOUBLE_EQ(of_2.at(1).damage_received_inverse_percentage, 0.0);
  EXPECT_EQ(of_2.at(3).damage_received, 0u);  // 2's record about 3 dealt nothing, so 3 notes nothing
  EXPECT_FALSE(rows[2].server_results->interactions.contains(2));
  EXPECT_DOUBLE_EQ(of_2.at(4).damage_dealt_inverse_percentage, 0.0);
  EXPECT_FALSE(rows[3].server_results);
}

class FixedConstants final : public br::GameConstantsSource {
 public:
  std::shared_ptr<const JsonValue> document;
  std::shared_ptr<const JsonValue> constants_for(const krev_core::GameVersion&) const override { return document; }
};

TEST(BattleResultsReport, RowsInPlayerOrderWithTheStatedOutcome) {
  FakeLookup lookup;
  br::BattleReport report;
  report.players = {results_test::make_player(7, 0, 0), results_test::make_player(8, 1, 2),
                    results_test::make_player(9, 0, 1)};
  report.self_player = report.players[0];
  report.map_name = "spaces/sample";
  report.game_type = dovuzeruro::rpc::GameType::other("Special");
  report.max_duration = 1200;
  report.battle_results = R"({"commonList": [600, 1],
      "playersPublicInfo": {"7": [1000, {"8": [400, 1]}], "8": [300, {"7": [300, 0]}], "9": "odd"}})";
  FixedConstants constants;
  constants.document = std::make_shared<const JsonValue>(kConstants);

  const char* when = "15.12.2026 20:31:07";
  const auto built = br::battle_results_report(report, when, lookup, constants);
  ASSERT_TRUE(built) << built.error().to_string();
  EXPECT_EQ(built->timestamp, *krev_replay_insights::replay_time::parse_replay_datetime(when));
  EXPECT_EQ(built->map_name, "spaces/sample");
  EXPECT_EQ(built->game_type, "Special");
  EXPECT_EQ(built->max_duration, 1200);
  EXPECT_EQ(built->outcome, BattleOutcome::Defeat);
  EXPECT_EQ(built->winner_team, 1);
  EXPECT_EQ(built->report_outcome, std::nullopt);
  ASSERT_EQ(built->players.size(), 3u);
  EXPECT_EQ(built->players[0].account_id, 7);
  EXPECT_EQ(built->players[0].server_results->damage, 1000u);
  EXPECT_EQ(built->players[0].server_results->interactions.at(8).damage_received, 300u);
  EXPECT_EQ(built->players[1].server_results->interactions.at(7).damage_received, 400u);
  EXPECT_EQ(built->players[2].server_results->damage, std::nullopt);  // a results value of another kind

  // Unreadable results: rows without figures and no stated outcome. Missing tables: positional entries.
  report.battle_results = "{not json";
  const auto unreadable = br::battle_results_report(report, when, lookup, constants);
  ASSERT_TRUE(unreadable);
  EXPECT_FALSE(unreadable->outcome);
  EXPECT_FALSE(unreadable->players[0].server_results);

  report.battle_results = R"({"commonList": [600, 0], "playersPublicInfo": {"7": [1000]}})";
  const auto unnamed = br::battle_results_report(report, when, lookup, JsonValue::object());
  ASSERT_TRUE(unnamed);
  EXPECT_FALSE(unnamed->outcome);
  ASSERT_TRUE(unnamed->players[0].server_results);
  EXPECT_EQ(unnamed->players[0].server_results->damage, std::nullopt);
  EXPECT_FALSE(unnamed->players[1].server_results);

  // Nesting far deeper than any results document counts as unreadable rather than exhausting the stack.
  report.battle_results = R"({"playersPublicInfo": {"7": [)" + std::string(200000, '[') + std::string(200000, ']') + "]}}";
  const auto deep = br::battle_results_report(report, when, lookup, constants);
  ASSERT_TRUE(deep);
  EXPECT_FALSE(deep->players[0].server_results);

  const auto bad_time = br::battle_results_report(report, "15.12.2026 24:00:00", lookup, constants);
  ASSERT_FALSE(bad_time);
  EXPECT_EQ(bad_time.error().to_string(), "failed to parse replay timestamp");
}

}  // namespace
