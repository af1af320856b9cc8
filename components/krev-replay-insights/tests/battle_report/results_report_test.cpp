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

// Follows a battle's results from positional arrays to finished report rows.
// name_battle_result_fields gives the positions names, outcome_from_results reads the winner from
// the named form, and cross_fill_interactions carries what one player dealt into the row of the
// player who received it; battle_results_report covers all of this in one call. The steps are
// tested singly first, then run by hand and compared with the single call. Cross-filling has to
// come after all rows are built, since it reads one row and writes another. The last test holds
// parse_ordered to the behaviour of the JSON library.
JsonValue json(std::string_view text) { return JsonValue::parse(text); }

// The tables run in two directions: the arrays give a name for each position, while
// CLIENT_PUBLIC_RESULTS_INDICES gives a position for each name. The number 5, the second
// "duration", the index -1 and the index 0.0 are the irregular entries the naming has to cope
// with.
const JsonValue kConstants = JsonValue::parse(R"({
    "COMMON_RESULTS": ["duration", "winner_team_id", 5, "duration"],
    "CLIENT_PUBLIC_RESULTS_INDICES": {"damage": 0, "interactions": 1, "exp": 2, "bad": -1, "frac": 0.0},
    "CLIENT_VEH_INTERACTION_DETAILS": ["damage_main_ap", "fires"]})");

// Entry "7" is an array, so damage is its position 0 and interactions its position 1. The record
// about "8" is then named by the third table: [300, 2] becomes damage_main_ap 300 and fires 2.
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
  // An entry that is already an object passes through unchanged, so named and positional entries
  // may stand side by side.
  EXPECT_EQ(named["playersPublicInfo"]["8"], json(R"({"already": "named"})"));
  EXPECT_EQ(named["other"], json("[1]"));

  // Without tables everything stays positional.
  const auto raw = json(R"({"commonList": [1], "playersPublicInfo": {"7": [1]}})");
  EXPECT_EQ(br::name_battle_result_fields(raw, json("{}")), raw);
  // A document that is not an object is returned as it is, even with full tables.
  EXPECT_EQ(br::name_battle_result_fields(json("[1]"), kConstants), json("[1]"));
}

// The winner has to be a whole number: 1.0 and "1" give no outcome. -1 is a draw and comes back as
// team 255, the same value in an unsigned byte. 18446744073709551615 has the bit pattern of -1 in
// 64 bits but must not be taken for a draw.
TEST(OutcomeFromResults, WinnerAgainstTheRecordingTeam) {
  struct Case {
    const char* winner;
    std::int64_t self_team;
    std::optional<BattleOutcome> outcome;
    // Compared only where an outcome is expected; in the other cases the 0 is a filler.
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
    // An ASSERT, because the lines below use both optionals and rely on their agreeing.
    ASSERT_EQ(result.has_value(), c.outcome.has_value());
    if (result) {
      EXPECT_EQ(result->first, *c.outcome);
      EXPECT_EQ(result->second, c.winner_team);
    }
  }
  // A commonList that is still an array has no winner_team_id to find, so naming has to come
  // first.
  EXPECT_FALSE(br::outcome_from_results(json(R"({"commonList": [0]})"), 0));
}

// A null results pointer leaves server_results empty, which stands for a player the server sent
// nothing about. The species is left out, as these tests do not look at the main battery hits.
br::PlayerResultRow row_with(std::int64_t account, const char* results) {
  br::PlayerResultRow row;
  row.account_id = account;
  if (results != nullptr) row.server_results = br::read_server_results(json(results), std::nullopt);
  return row;
}

// Player 1 is hit by 2 for 250 + 50 = 300 and by 3 for 100, so 400 in all. The plain received
// percentage is a share of that 400; the inverse one is a share of the attacker's own damage. For
// attacker 3 these differ: 100 of 400 received is 25%, but 100 of the 100 it dealt is 100%.
TEST(CrossFill, ReceivedSideAndPercentages) {
  std::vector<br::PlayerResultRow> rows;
  // Target 1 has a record about attacker 2 but none about attacker 3.
  rows.push_back(row_with(1, R"({"damage": 0, "interactions": {"2": {"damage_main_ap": 50}}})"));
  rows.push_back(row_with(2, R"({"damage": 400, "interactions": {"1": {"damage_main_ap": 250, "damage_fire": 50},
                                                                  "3": {"damage_main_ap": 0}}})"));
  rows.push_back(row_with(3, R"({"damage": 100, "interactions": {"1": {"damage_flood": 100}}})"));
  rows.push_back(row_with(4, nullptr));  // no results: attacker 2's record about it stays one-sided
  // Set by hand after reading, so attacker 2 has a record about a player whose row has no results.
  rows[1].server_results->interactions[4].damage_dealt = 10;

  br::cross_fill_interactions(rows);

  const auto& of_1 = rows[0].server_results->interactions;
  ASSERT_EQ(of_1.size(), 2u);
  EXPECT_EQ(of_1.at(2).damage_received, 300u);
  EXPECT_EQ(of_1.at(2).received.damage_fire, 50u);
  // The breakdown by kind is carried over along with the sum, under the same key names.
  EXPECT_EQ(of_1.at(2).damage_received_by_type, (br::FigureMap{{"damage_fire", 50}, {"damage_main_ap", 250}}));
  EXPECT_DOUBLE_EQ(of_1.at(2).damage_received_percentage, 75.0);
  EXPECT_EQ(of_1.at(2).dealt.damage_main_ap, 50u);  // the row's own side is kept
  EXPECT_EQ(of_1.at(3).damage_received, 100u);       // created for the received side only
  EXPECT_EQ(of_1.at(3).damage_dealt, 0u);
  EXPECT_DOUBLE_EQ(of_1.at(3).damage_received_percentage, 25.0);
  // Attacker 2's damage is 400: 300 of it went to player 1.
  EXPECT_DOUBLE_EQ(of_1.at(2).damage_received_inverse_percentage, 75.0);
  // All of attacker 3's 100 damage went to player 1.
  EXPECT_DOUBLE_EQ(of_1.at(3).damage_received_inverse_percentage, 100.0);

  const auto& of_2 = rows[1].server_results->interactions;
  // Player 1 received 400 in all; 2 dealt 300 of it. Player 1's damage is 0, so 2's received side stays 0.
  EXPECT_DOUBLE_EQ(of_2.at(1).damage_dealt_inverse_percentage, 75.0);
  // The fill works in both directions: the 50 that player 1 dealt arrives in player 2's row.
  EXPECT_EQ(of_2.at(1).damage_received, 50u);
  EXPECT_DOUBLE_EQ(of_2.at(1).damage_received_inverse_percentage, 0.0);
  EXPECT_EQ(of_2.at(3).damage_received, 0u);  // 2's record about 3 dealt nothing, so 3 notes nothing
  // A record that dealt 0 does not create a counterpart, so player 3 gets no empty entry about 2.
  EXPECT_FALSE(rows[2].server_results->interactions.contains(2));
  // Player 4 has no received total to compare the 10 with, so the share stays 0.
  EXPECT_DOUBLE_EQ(of_2.at(4).damage_dealt_inverse_percentage, 0.0);
  // The fill adds records to existing results but does not create results for a row that had none.
  EXPECT_FALSE(rows[3].server_results);
}

// Gives the same document for any game version, so the test does not depend on the version in the
// report. The pointer is null until a test sets it.
class FixedConstants final : public br::GameConstantsSource {
 public:
  std::shared_ptr<const JsonValue> document;
  std::shared_ptr<const JsonValue> constants_for(const krev_core::GameVersion&) const override { return document; }
};

// Position 0 is damage and position 1 the interactions, so player 7 dealt 1000, of which 400 went
// to player 8. The winner is team 1 and the recording player is on team 0, hence the defeat.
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
  // The outcome stated by the results is kept apart from report_outcome, which stays empty here.
  EXPECT_EQ(built->report_outcome, std::nullopt);
  ASSERT_EQ(built->players.size(), 3u);
  EXPECT_EQ(built->players[0].account_id, 7);
  EXPECT_EQ(built->players[0].server_results->damage, 1000u);
  // This figure comes from player 8's entry, where the record about 7 states 300 dealt.
  EXPECT_EQ(built->players[0].server_results->interactions.at(8).damage_received, 300u);
  EXPECT_EQ(built->players[1].server_results->interactions.at(7).damage_received, 400u);
  EXPECT_EQ(built->players[2].server_results->damage, std::nullopt);  // a results value of another kind

  // Unreadable results: rows without figures and no stated outcome. Missing tables: positional entries.
  report.battle_results = "{not json";
  // The call still succeeds: bad results cost the figures, not the report, and the players keep
  // their rows.
  const auto unreadable = br::battle_results_report(report, when, lookup, constants);
  ASSERT_TRUE(unreadable);
  EXPECT_FALSE(unreadable->outcome);
  EXPECT_FALSE(unreadable->players[0].server_results);

  report.battle_results = R"({"commonList": [600, 0], "playersPublicInfo": {"7": [1000]}})";
  // This overload takes the constants document directly. With an empty one commonList stays an
  // array, so no winner can be read.
  const auto unnamed = br::battle_results_report(report, when, lookup, JsonValue::object());
  ASSERT_TRUE(unnamed);
  EXPECT_FALSE(unnamed->outcome);
  // Player 7 has an entry, though without names it yields no figures; player 8 has no entry and
  // therefore no results.
  ASSERT_TRUE(unnamed->players[0].server_results);
  EXPECT_EQ(unnamed->players[0].server_results->damage, std::nullopt);
  EXPECT_FALSE(unnamed->players[1].server_results);

  // Nesting far deeper than any results document counts as unreadable rather than exhausting the stack.
  report.battle_results = R"({"playersPublicInfo": {"7": [)" + std::string(200000, '[') + std::string(200000, ']') + "]}}";
  // With 200000 nested arrays a recursive parser could overflow the stack, so the depth has to be
  // limited during parsing and not checked afterwards.
  const auto deep = br::battle_results_report(report, when, lookup, constants);
  ASSERT_TRUE(deep);
  EXPECT_FALSE(deep->players[0].server_results);

  // Hour 24 does not parse. Unlike unreadable results, a bad timestamp fails the whole call.
  const auto bad_time = br::battle_results_report(report, "15.12.2026 24:00:00", lookup, constants);
  ASSERT_FALSE(bad_time);
  EXPECT_EQ(bad_time.error().to_string(), "failed to parse replay timestamp");
}

// The report reads the positional records in place; its rows must be those of the named document.
TEST(BattleResultsReport, ReadingInPlaceMatchesTheNamedDocument) {
  FakeLookup lookup;
  // A ribbon without a text is dropped, so without these two entries the ribbon lists would be
  // empty on both sides and their comparison would show nothing.
  lookup.texts["IDS_RIBBON_RIBBON_FRAG"] = "Destroyed";
  lookup.texts["IDS_RIBBON_RIBBON_MAIN"] = "Main";
  br::BattleReport report;
  report.players = {results_test::make_player(7, 0, 0), results_test::make_player(8, 1, 2),
                    results_test::make_player(9, 0, 1)};
  report.self_player = report.players[0];
  const char* when = "15.12.2026 20:31:07";

  // The four documents are: full tables with repeated and unusable names, no interaction table, an
  // empty interaction table, and no index table. Each is paired with each results text below.
  const char* constants_texts[] = {
      R"({"COMMON_RESULTS": ["winner_team_id", 3, "winner_team_id"],
          "CLIENT_PUBLIC_RESULTS_INDICES": {"RIBBON_MAIN": 4, "damage": 0, "interactions": 1, "exp": 9,
                                            "RIBBON_FRAG": 3, "achievements": 2, "frac": 1.0},
          "CLIENT_VEH_INTERACTION_DETAILS": ["damage_main_ap", "fires", 7, "damage_main_ap", "crits", "damage_fire"]})",
      R"({"COMMON_RESULTS": ["winner_team_id"], "CLIENT_PUBLIC_RESULTS_INDICES": {"damage": 0, "interactions": 1}})",
      R"({"CLIENT_PUBLIC_RESULTS_INDICES": {"damage": 0, "interactions": 1},
          "CLIENT_VEH_INTERACTION_DETAILS": []})",
      R"({"CLIENT_VEH_INTERACTION_DETAILS": ["damage_main_ap"]})",
  };
  // In order: mostly positional entries with one object among them, a named commonList with an
  // entry of the wrong kind, playersPublicInfo as an array, and a document that is not an object.
  const char* results_texts[] = {
      R"({"commonList": [0, "x", 1, 9], "playersPublicInfo": {
          "7": [1000, {"8": [400, 1, 5, 600, 2], "9": {"damage_main_ap": 7}, "x": [1]}, [[1, 2]], 3, 2],
          "8": [300, {"7": [300, 0, 0, 0, 0, 90, 11]}, [], 0],
          "9": {"damage": 5, "interactions": {"7": [1, 2]}, "RIBBON_FRAG": 1}}})",
      R"({"commonList": {"winner_team_id": 0}, "playersPublicInfo": {"7": [12], "8": "odd", "9": [7, "no"]}})",
      R"({"commonList": [1], "playersPublicInfo": [[1], [2]]})",
      R"([1, 2])",
  };
  for (const char* constants_text : constants_texts) {
    const JsonValue constants = JsonValue::parse(constants_text);
    for (const char* results_text : results_texts) {
      SCOPED_TRACE(std::string(constants_text) + " / " + results_text);
      report.battle_results = results_text;
      const auto built = br::battle_results_report(report, when, lookup, constants);
      ASSERT_TRUE(built);

      // The reference path: name the whole document first, then build the rows from it with the
      // public steps.
      const JsonValue named = br::name_battle_result_fields(JsonValue::parse(results_text), constants);
      std::vector<br::PlayerResultRow> expected;
      for (const auto& player : report.players) {
        const JsonValue* entry = nullptr;
        const auto account = std::to_string(player->initial_state().db_id);
        // The const operator[] of the JSON library must not be used with a missing key, so
        // contains has to come before each access.
        if (named.is_object() && named.contains("playersPublicInfo")) {
          const JsonValue& info = named["playersPublicInfo"];
          if (info.is_object() && info.contains(account)) entry = &info[account];
        }
        // entry is still null when the player is not listed, and the row then has no
        // server_results, as in the report itself.
        expected.push_back(br::player_result_row(*player, report, lookup, entry));
      }
      // Runs once all rows exist, because a record may concern a player later in the list.
      br::cross_fill_interactions(expected);
      std::optional<std::pair<BattleOutcome, std::uint8_t>> outcome;
      // 0 is the team of player 7, the recording player.
      if (named.is_object()) outcome = br::outcome_from_results(named, 0);
      EXPECT_EQ(built->outcome, outcome ? std::optional(outcome->first) : std::nullopt);

      ASSERT_EQ(built->players.size(), expected.size());
      // This compares pointers, not text. It works because both loop variables are copies of the
      // array elements, and it picks out the first pair only.
      if (constants_text == constants_texts[0] && results_text == results_texts[0]) {
        // The cases reach what they are for: a repeated name, ribbons in table order, an object entry.
        EXPECT_EQ(built->players[0].server_results->interactions.at(8).dealt.damage_main_ap, 600U);
        // "crits" is position 4 of the interaction table, which holds 2 in player 7's record about
        // 8. The same record has damage_main_ap at positions 0 and 3, so 600 replaces 400.
        EXPECT_EQ(built->players[0].server_results->crits, 2U);
        ASSERT_EQ(built->players[0].ribbons.size(), 2U);
        // RIBBON_MAIN comes first because the index table lists it first, although its position 4
        // lies after RIBBON_FRAG's 3.
        EXPECT_EQ(built->players[0].ribbons[0].key, "RIBBON_MAIN");
        EXPECT_EQ(built->players[2].server_results->damage, 5U);
        EXPECT_EQ(built->outcome, BattleOutcome::Defeat);  // the later "winner_team_id" position
      }
      for (std::size_t i = 0; i < expected.size(); ++i) {
        // Compares the whole set of figures, cross-filled interactions included, so a field read
        // differently by one path shows up here.
        EXPECT_EQ(built->players[i].server_results, expected[i].server_results) << i;
        EXPECT_EQ(built->players[i].ribbons, expected[i].ribbons) << i;
        EXPECT_EQ(built->players[i].achievements, expected[i].achievements) << i;
      }
    }
  }
}

}  // namespace

#include "../../src/battle_report/results_document.hpp"

namespace {

// The library serves as the reference for parse_ordered: same values, same member order, and the
// same texts refused. The inputs repeat keys at two levels and include the largest unsigned and
// the smallest signed 64-bit integers, where a number parser is most likely to differ.
TEST(ResultsDocument, ParsesAsTheLibraryDoes) {
  const char* texts[] = {
      R"({"b": 1, "a": [1, -2, 3.5, "x\u00e9", true, false, null], "b": {"z": 2, "y": [], "z": 3}, "c": {}})",
      R"([{"k": 1}, {"k": 2, "k": 3}, 18446744073709551615, -9223372036854775808, 1e300])",
      R"("text")",
      R"(12)",
  };
  for (const char* text : texts) {
    const auto parsed = krev_replay_insights::battle_report::detail::parse_ordered(text, 64);
    ASSERT_TRUE(parsed) << text;
    const JsonValue expected = JsonValue::parse(text);
    EXPECT_EQ(*parsed, expected) << text;
    EXPECT_EQ(parsed->dump(), expected.dump()) << text;  // the same member order
  }
  // "[1e400]" is well-formed JSON, but the number does not fit a double and so must be refused as
  // well.
  for (const char* bad : {"{not json", "[1, 2", "{} trailing", "", R"({"a" 1})", "[1e400]"}) {
    // The false turns exceptions off, so the library reports a failure as a discarded value; this
    // first confirms that the text is bad for the library too.
    EXPECT_TRUE(JsonValue::parse(bad, nullptr, false).is_discarded()) << bad;
    EXPECT_FALSE(krev_replay_insights::battle_report::detail::parse_ordered(bad, 64)) << bad;
  }
  // Depth counts open arrays and objects, not brackets inside strings.
  EXPECT_TRUE(krev_replay_insights::battle_report::detail::parse_ordered(R"([{"a": "[[[["}])", 2));
  // The outer array, the object and the empty inner array make three open levels, one above the
  // limit of 2. The text before it has only two, as its other brackets are inside a string.
  EXPECT_FALSE(krev_replay_insights::battle_report::detail::parse_ordered(R"([{"a": []}])", 2));
}

}  // namespace
