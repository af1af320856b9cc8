// Reading one player's post-battle figures: which number kinds count, absent against zero, the key tables,
// per-opponent records, achievements and ribbons.

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "fakes.hpp"
#include "krev_replay_insights/battle_report/result_row.hpp"

namespace {

namespace br = krev_replay_insights::battle_report;
using br::JsonValue;
using results_test::FakeLookup;
using results_test::gp::Species;

// Feeds small JSON literals to the readers and compares the typed figures that come back. The
// ServerResults tests need only a document and a species, while the RowTexts tests share a lookup
// with a few parameters and texts and go on to whole rows and to refreshing the texts of an
// existing row. In the optional totals nullopt means absent or unusable and 0 means a stated zero,
// and that difference must survive the reading. A malformed literal makes the parse throw, so a
// typing mistake cannot pass as an empty document.
JsonValue json(std::string_view text) { return JsonValue::parse(text); }

TEST(ServerResults, NumberKindsTellAbsentFromZero) {
  const auto r = br::read_server_results(json(R"({
      "exp": -5, "raw_exp": 1.5, "damage": 0, "damage_fire": 0, "damage_main_he": 700,
      "scouting_damage": 0, "hits_main_ap": -3, "hits_main_he": 4,
      "agro_art": -100, "agro_tpd": 1e30, "agro_air": 12.9, "agro_dbomb": 7,
      "received_damage_fire": 30, "received_damage_adbomb": 5, "received_damage_flood": 0,
      "distance": 12, "ships_killed": 18446744073709551615})"),
                                         Species::Battleship);
  EXPECT_EQ(r.exp, -5);
  // A fraction is dropped, not truncated, unlike the agro_ figures below.
  EXPECT_EQ(r.raw_exp, std::nullopt);
  EXPECT_EQ(r.damage, 0u);
  // For a single damage kind 0 counts as absent, unlike the total above, so damage_by_type lists
  // only kinds with a figure above zero.
  EXPECT_EQ(r.named_damage.damage_fire, std::nullopt);
  EXPECT_EQ(r.named_damage.damage_main_he, 700u);
  EXPECT_EQ(r.damage_by_type, (br::FigureMap{{"damage_main_he", 700}}));
  EXPECT_EQ(r.scouting_damage, 0u);
  EXPECT_EQ(r.hits_main_ap, std::nullopt);
  EXPECT_EQ(r.hits_by_type, (br::FigureMap{{"hits_main_he", 4}}));
  // The agro_ figures are clamped into the unsigned range instead of being rejected: -100 becomes
  // 0, 1e30 the largest value, and 12.9 loses its fraction.
  EXPECT_EQ(r.potential_damage_artillery, 0u);
  EXPECT_EQ(r.potential_damage_torpedoes, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(r.potential_damage_planes, 12u);
  EXPECT_EQ(r.potential_damage, std::numeric_limits<std::uint64_t>::max());  // saturates, never wraps
  EXPECT_EQ(r.received_damage, 35u);
  // The keys lose their "received_" prefix, so the received and dealt maps use the same names.
  EXPECT_EQ(r.received_damage_by_type, (br::FigureMap{{"damage_adbomb", 5}, {"damage_fire", 30}}));
  EXPECT_EQ(r.received_named_damage.damage_fire, 30u);
  EXPECT_EQ(r.received_named_damage.damage_flood, std::nullopt);
  EXPECT_EQ(r.distance, 12.0);
  // 2^64 - 1 is a valid JSON integer, yet it reads as absent; it is neither clamped nor wrapped to
  // a negative.
  EXPECT_EQ(r.ships_killed, std::nullopt);
  EXPECT_EQ(r.fires, std::nullopt);  // no interactions object
  EXPECT_TRUE(r.interactions.empty());

  // Far from the limit the total is a plain sum, 20 + 7 = 27, which shows that agro_dbomb counts
  // towards it.
  const auto small = br::read_server_results(json(R"({"agro_art": 20, "agro_dbomb": 7})"), Species::Destroyer);
  EXPECT_EQ(small.potential_damage, 27u);
}

// Without "damage" the 5000 of damage_main_ap is not reported at all. The hit counts do not depend
// on that total and are still read.
TEST(ServerResults, DamageDetailNeedsTheTotal) {
  const auto r = br::read_server_results(json(R"({"damage_main_ap": 5000, "hits_main_ap": 3})"), Species::Cruiser);
  EXPECT_EQ(r.damage, std::nullopt);
  EXPECT_EQ(r.named_damage.damage_main_ap, std::nullopt);
  EXPECT_TRUE(r.damage_by_type.empty());
  EXPECT_EQ(r.hits_main_ap, 3u);
  EXPECT_EQ(r.main_battery_hits, 3u);
}

// A carrier's figure is its rocket hits, 12. Other ships get AP plus HE, 40 + 2 = 42, and so does
// an unknown species. The figure is a plain count, so a document that is not an object gives 0 and
// not nullopt.
TEST(ServerResults, MainBatteryHitsDependOnTheClass) {
  const auto results = json(R"({"hits_main_ap": 40, "hits_main_he": 2, "hits_rocket": 12})");
  EXPECT_EQ(br::read_server_results(results, Species::AirCarrier).main_battery_hits, 12u);
  EXPECT_EQ(br::read_server_results(results, Species::Battleship).main_battery_hits, 42u);
  EXPECT_EQ(br::read_server_results(results, std::nullopt).main_battery_hits, 42u);
  EXPECT_EQ(br::read_server_results(json("[1, 2]"), Species::Battleship).main_battery_hits, 0u);
}

// The totals add up all records, including those whose key is no valid id: fires is 2 from "17"
// plus 4 from the overflowing key. Records with such keys share id 0 and overwrite one another in
// document order, so the parser has to keep the member order.
TEST(ServerResults, InteractionsByOpponent) {
  const auto r = br::read_server_results(json(R"({"damage": 2000, "interactions": {
      "17": {"damage_main_ap": 300, "damage_ram": 200, "damage_fire": 0, "fires": 2, "crits": 1},
      "+18": {"damage_rocket": 0, "citadels": 1},
      "abc": {"damage_main_he": 1},
      "1x": {"damage_main_he": 5, "floods": -1},
      "99999999999999999999": {"fires": 4},
      "-4": "not a record"}})"),
                                         Species::Cruiser);
  EXPECT_EQ(r.fires, 6u);
  // The only floods value is -1, which adds nothing.
  EXPECT_EQ(r.floods, 0u);
  EXPECT_EQ(r.citadels, 1u);
  EXPECT_EQ(r.crits, 1u);
  ASSERT_EQ(r.interactions.size(), 4u);  // 17, 18, -4, and 0 for the three keys that do not parse

  const auto& first = r.interactions.at(17);
  EXPECT_EQ(first.dealt.damage_main_ap, 300u);
  EXPECT_EQ(first.dealt.damage_fire, std::nullopt);
  EXPECT_EQ(first.damage_dealt, 500u);
  EXPECT_EQ(first.damage_dealt_by_type, (br::FigureMap{{"damage_main_ap", 300}, {"damage_ram", 200}}));
  // 300 + 200 = 500 dealt, out of the player's total of 2000.
  EXPECT_DOUBLE_EQ(first.damage_dealt_percentage, 25.0);
  // One player's document says only what that player dealt; the received side stays 0 until
  // cross_fill_interactions runs over all rows.
  EXPECT_EQ(first.damage_received, 0u);

  EXPECT_EQ(r.interactions.at(18).damage_dealt, 0u);
  EXPECT_DOUBLE_EQ(r.interactions.at(18).damage_dealt_percentage, 0.0);
  // The last unparsable key wins the id 0.
  EXPECT_EQ(r.interactions.at(0).damage_dealt, 0u);
  // A value that is not an object still yields an empty record, so the opponent is present in the
  // map.
  EXPECT_EQ(r.interactions.at(-4), br::InteractionRecord{});

  // The record keeps its damage without a total, but there is nothing to take a share of, so the
  // percentage is 0.
  const auto without_damage =
      br::read_server_results(json(R"({"interactions": {"5": {"damage_main_ap": 10}}})"), Species::Cruiser);
  EXPECT_EQ(without_damage.interactions.at(5).damage_dealt, 10u);
  EXPECT_DOUBLE_EQ(without_damage.interactions.at(5).damage_dealt_percentage, 0.0);
}

// Parameter 900 is an achievement with both texts, 901 has a title but no description, and 902 is
// a ship, so each id reaches a different branch.
class RowTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    lookup.add({results_test::gp::GameParamId{900}, "PAAA001", "PAAA001_Kraken", std::nullopt, "",
                results_test::gp::ParamData{results_test::gp::Achievement{false, false, "", "KRAKEN"}}});
    lookup.add({results_test::gp::GameParamId{901}, "PAAA002", "PAAA002_Mute", std::nullopt, "",
                results_test::gp::ParamData{results_test::gp::Achievement{false, false, "", "MUTE"}}});
    lookup.add({results_test::gp::GameParamId{902}, "PAAA003", "PAAA003_Ship", std::nullopt, "",
                results_test::gp::ParamData{results_test::gp::Vehicle{}}});
    // The bare "RIBBON" key has a text on purpose: if it stays out of a row, that is because of
    // the key itself and not a missing translation.
    lookup.texts = {{"IDS_ACHIEVEMENT_KRAKEN", "Kraken"},
                    {"IDS_ACHIEVEMENT_DESCRIPTION_KRAKEN", "Five kills"},
                    {"IDS_ACHIEVEMENT_MUTE", "Mute"},
                    {"IDS_RIBBON_RIBBON_FRAG", "Destroyed"},
                    {"IDS_RIBBON_RIBBON_MAIN_CALIBER", "Main hit"},
                    {"IDS_RIBBON_RIBBON", "never read"}};
  }
  // gtest builds a new fixture for each test, so texts changed in one do not reach another.
  FakeLookup lookup;
};

TEST_F(RowTexts, AchievementsNeedAKnownTranslatedAchievement) {
  const auto entry = br::achievement_entry(json("[900, 3, 0]"), lookup);
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry, (br::AchievementEntry{"PAAA001_Kraken", "Kraken", "Five kills", "KRAKEN", 3}));
  // In order: no description, a ship, an unknown id, no count, a negative count, a fractional
  // number type, and not an array.
  for (const char* element : {"[901, 3]", "[902, 1]", "[903, 1]", "[900]", "[900, -1]", "[900, 1.0]", "{}"}) {
    EXPECT_EQ(br::achievement_entry(json(element), lookup), std::nullopt) << element;
  }
}

TEST_F(RowTexts, RowReadsResultsOfAnyKind) {
  const auto player = results_test::make_player(7, 0, 0, "Battleship");
  const br::BattleReport report;
  const auto results = json(R"({"RIBBON": 4, "RIBBON_FRAG": 2, "RIBBON_MAIN_CALIBER": 0, "RIBBON_UNKNOWN": 3,
      "RIBBON_CITADEL": 1.0, "achievements": [[901, 1], [900, 2]], "damage": 10})");
  const auto row = br::player_result_row(*player, report, lookup, &results);
  EXPECT_EQ(row.account_id, 7);
  EXPECT_TRUE(row.is_self);
  EXPECT_EQ(row.species, Species::Battleship);
  ASSERT_TRUE(row.server_results);
  EXPECT_EQ(row.server_results->damage, 10u);
  // Only RIBBON_FRAG passes: RIBBON_MAIN_CALIBER has a count of 0, and RIBBON_UNKNOWN has no text.
  ASSERT_EQ(row.ribbons.size(), 1u);
  EXPECT_EQ(row.ribbons[0].key, "RIBBON_FRAG");
  EXPECT_EQ(row.ribbons[0].texts.title, "Destroyed");
  EXPECT_EQ(row.ribbons[0].count, 2u);
  ASSERT_EQ(row.achievements.size(), 1u);
  EXPECT_EQ(row.achievements[0].count, 2u);

  // A results value of the wrong kind gives server_results without figures, whereas a null pointer
  // gives no server_results at all.
  const auto array = json("[1, 2, 3]");
  const auto from_array = br::player_result_row(*player, report, lookup, &array);
  ASSERT_TRUE(from_array.server_results);
  EXPECT_EQ(from_array.server_results->damage, std::nullopt);
  EXPECT_TRUE(from_array.ribbons.empty());

  const auto without = br::player_result_row(*player, report, lookup, nullptr);
  EXPECT_FALSE(without.server_results);
  EXPECT_TRUE(without.achievements.empty());
}

TEST_F(RowTexts, RefreshTakesNewTextsAndKeepsOldOnes) {
  lookup.texts["IDS_PAAA003"] = "Sample Ship";
  lookup.texts["IDS_BOT_ONE"] = "Bot One";
  br::PlayerResultRow row;
  row.ship_id = 902;
  row.achievements = {{"PAAA001_Kraken", "old", "old description", "KRAKEN", 1},
                      {"PAAA002_Mute", "old", "old description", "MUTE", 1}};
  row.ribbons = {{"RIBBON_FRAG", {"old", "old description", "lower", true}, 1},
                 {"RIBBON_UNKNOWN", {"kept", "kept description", "", false}, 1}};
  lookup.texts["IDS_ACHIEVEMENT_KRAKEN"] = "Kraken 2";

  struct Case {
    std::string name;
    bool bot;
    std::string shown;
  };
  // A name is translated only for a bot and only if the lookup has the text; otherwise it is shown
  // as it stands.
  for (const Case& c : {Case{"IDS_BOT_ONE", true, "Bot One"}, Case{"IDS_BOT_TWO", true, "IDS_BOT_TWO"},
                        Case{"IDS_BOT_ONE", false, "IDS_BOT_ONE"}, Case{"IDS", true, "IDS"}}) {
    krev_replays::analyzer::PlayerStateData state;
    state.username = c.name;
    state.is_bot = c.bot;
    const krev_replays::analyzer::ReplayPlayer player(state, nullptr, 1);
    br::refresh_player_row_texts(row, player, lookup, {});
    EXPECT_EQ(row.display_name, c.shown) << c.name;
  }
  EXPECT_EQ(row.ship_name, "Sample Ship");
  EXPECT_EQ(row.achievements[0].title, "Kraken 2");
  EXPECT_EQ(row.achievements[0].description, "Five kills");
  EXPECT_EQ(row.achievements[1].title, "Mute");
  // A missing achievement description leaves the old one in place, but a ribbon whose title is
  // found has its missing description emptied.
  EXPECT_EQ(row.achievements[1].description, "old description");
  EXPECT_EQ(row.ribbons[0].texts, (results_test::gp::RibbonText{"Destroyed", "", "lower", true}));
  EXPECT_EQ(row.ribbons[1].texts.title, "kept");

  row.ship_id = 903;  // no such parameter
  krev_replays::analyzer::PlayerStateData state;
  const krev_replays::analyzer::ReplayPlayer player(state, nullptr, 1);
  br::refresh_player_row_texts(row, player, lookup, {});
  // Without a parameter the id itself serves as the name, replacing the earlier "Sample Ship".
  EXPECT_EQ(row.ship_name, "903");
}

}  // namespace
