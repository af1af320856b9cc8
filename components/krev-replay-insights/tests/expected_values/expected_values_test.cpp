/*
 * Feeds JSON text to ExpectedValuesData::from_json and checks the parsed data through
 * expected_values_for_ship, or the error kind and message when parsing fails. Parsed values then
 * go into rating_band, which turns battle totals into a band number, while rating_band_for is
 * checked alone at its thresholds. The last test ties two ways of computing a rating together:
 * SingleBattleRating must agree with rating_of_sums for one battle, bit for bit. Tests share no
 * state, and each asserts that a result holds a value before reading it.
 */
#include "krev_replay_insights/expected_values/expected_values.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace {

using krev_replay_insights::expected_values::expected_values_for_ship;
using krev_replay_insights::expected_values::ExpectedValuesData;
using krev_replay_insights::expected_values::ExpectedValuesError;
using krev_replay_insights::expected_values::NO_RATING_BAND;
using krev_replay_insights::expected_values::rating_band_for;
using krev_replay_insights::expected_values::ShipBattleTotals;
using krev_replay_insights::expected_values::ShipExpectedValues;
using Kind = ExpectedValuesError::Kind;

TEST(ExpectedValues, ReadsEveryEntryForm) {
  // The unknown member "note" appears twice without an error, since repetition is refused only for
  // known members. Ship "500" is also listed twice, and there the later entry replaces the earlier
  // one.
  const auto data = ExpectedValuesData::from_json(R"({
    "note": {"nested": [1, {"time": "x"}]}, "note": null,
    "data": {
      "100": {"win_rate": 50, "extra": [[]], "average_frags": 0.5, "average_damage_dealt": 1000},
      "200": [1200.5, 1, 48.25],
      "300": [],
      "400": [null, null],
      "500": [1, 2, 3],
      "500": [4, 5, 6]
    },
    "time": 1717200000
  })");
  ASSERT_TRUE(data.has_value()) << data.error().to_string();
  EXPECT_EQ(data->time, 1717200000u);
  // Five distinct keys: 100, 200, 300, 400 and 500. The entries without values still occupy a key,
  // and the two "500" entries share one.
  EXPECT_EQ(data->data.size(), 5u);
  // The JSON lists win_rate first, so this shows that fields are matched by name. The struct order
  // is damage, frags, win rate, which is also the order of the array form.
  EXPECT_EQ(expected_values_for_ship(&*data, 100), (ShipExpectedValues{1000, 0.5, 50}));
  EXPECT_EQ(expected_values_for_ship(&*data, 200), (ShipExpectedValues{1200.5, 1, 48.25}));
  EXPECT_EQ(expected_values_for_ship(&*data, 300), std::nullopt);
  EXPECT_EQ(expected_values_for_ship(&*data, 400), std::nullopt);
  // An entry of nulls stays in the map although the lookup above reports no values for it, so key
  // presence alone does not mean that a ship has expected values.
  EXPECT_TRUE(data->data.contains("400"));
  EXPECT_EQ(expected_values_for_ship(&*data, 500), (ShipExpectedValues{4, 5, 6}));  // the last one listed
  EXPECT_EQ(expected_values_for_ship(&*data, 600), std::nullopt);
  // A null data pointer is accepted and answers the same as an unlisted ship.
  EXPECT_EQ(expected_values_for_ship(nullptr, 100), std::nullopt);
}

TEST(ExpectedValues, ReadsTheArrayFormAndSurroundingWhiteSpace) {
  const std::pair<std::string, std::uint64_t> cases[] = {
      {R"([7, {"1": [1000, 1, 50]}])", 7},
      {" \t\r\n[0,{\"1\":[1000,1,50]}] \n", 0},
      {R"({"da\u0074a": {"1": [1000, 1, 50]}, "time": 18446744073709551615} )", 18446744073709551615U},
  };
  for (const auto& [text, time] : cases) {
    const auto data = ExpectedValuesData::from_json(text);
    ASSERT_TRUE(data.has_value()) << text << ": " << data.error().to_string();
    EXPECT_EQ(data->time, time) << text;
    EXPECT_EQ(expected_values_for_ship(&*data, 1), (ShipExpectedValues{1000, 1, 50})) << text;
  }
}

TEST(ExpectedValues, RefusesMalformedDocuments) {
  struct Case {
    std::string text;
    Kind kind;
  };
  // Wraps one entry value as ship "7" in an otherwise valid document, so a failure can come only
  // from that entry.
  const auto entry = [](const std::string& json) { return R"({"time": 1, "data": {"7": )" + json + "}}"; };
  std::string deep = R"({"time": 1, "data": {}, "x": )";
  // The 100 brackets are never closed, so the text is also incomplete JSON. Expecting TooDeep
  // means the depth limit must trip before the parser reaches the end of the text.
  for (int i = 0; i < 100; ++i) deep += "[";
  // Each text maps to one kind. The time must be a plain unsigned integer: -0, 1.0 and 1e3 are
  // refused although their values are whole, and 18446744073709551616 is one past the 64-bit
  // limit. Entries take three numbers or none, so a single null among numbers is an InvalidEntry.
  const std::vector<Case> cases = {
      {"", Kind::InvalidJson},
      {R"({"time": 1, "data": {}} {})", Kind::InvalidJson},
      {R"({"time": 1, "data": {"7": [1, 2, 3]})", Kind::InvalidJson},
      {deep, Kind::TooDeep},
      {"[]", Kind::WrongLength},
      {"[1]", Kind::WrongLength},
      {R"([1, {}, 2])", Kind::WrongLength},
      {R"([1, {}, {}])", Kind::WrongLength},
      {R"([{}, 1])", Kind::InvalidTime},
      {R"([1, []])", Kind::InvalidData},
      {"null", Kind::NotAnObject},
      {R"("time")", Kind::NotAnObject},
      {"{}", Kind::MissingMember},
      {R"({"time": 1, "data": {}} x)", Kind::InvalidJson},
      {R"({"time": 1, "data": {}, "x": [1,})", Kind::InvalidJson},
      {R"({"time": -0, "data": {}})", Kind::InvalidTime},
      {R"({"time": 1.0, "data": {}})", Kind::InvalidTime},
      {R"({"time": 1e3, "data": {}})", Kind::InvalidTime},
      {R"({"Time": 1, "data": {}})", Kind::MissingMember},
      {R"({"data": {}})", Kind::MissingMember},
      {R"({"time": 1})", Kind::MissingMember},
      {R"({"time": 1, "time": 1, "data": {}})", Kind::RepeatedMember},
      {R"({"data": {}, "time": 1, "data": {}})", Kind::RepeatedMember},
      {R"({"time": -1, "data": {}})", Kind::InvalidTime},
      {R"({"time": 1.5, "data": {}})", Kind::InvalidTime},
      {R"({"time": 18446744073709551616, "data": {}})", Kind::InvalidTime},
      {R"({"time": "1", "data": {}})", Kind::InvalidTime},
      {R"({"time": 1, "data": []})", Kind::InvalidData},
      {entry("null"), Kind::InvalidEntry},
      {entry("1000"), Kind::InvalidEntry},
      {entry("[1000, 1]"), Kind::InvalidEntry},
      {entry("[1000, 1, 50, 0]"), Kind::InvalidEntry},
      {entry("[1000, null, 50]"), Kind::InvalidEntry},
      {entry("[1000, \"1\", 50]"), Kind::InvalidEntry},
      {entry("[[1000], 1, 50]"), Kind::InvalidEntry},
      {entry(R"({"average_damage_dealt": 1000, "average_frags": 1})"), Kind::InvalidEntry},
      {entry(R"({"average_damage_dealt": 1000, "average_frags": 1, "win_rate": 50, "win_rate": 50})"),
       Kind::InvalidEntry},
      {entry(R"({"average_damage_dealt": 1000, "average_frags": null, "win_rate": 50})"), Kind::InvalidEntry},
  };
  for (const Case& c : cases) {
    const auto data = ExpectedValuesData::from_json(c.text);
    ASSERT_FALSE(data.has_value()) << c.text;
    EXPECT_EQ(data.error().kind(), c.kind) << c.text << ": " << data.error().to_string();
  }
  // The wording is compared exactly, so rephrasing a message breaks these checks even when the
  // kind stays the same.
  EXPECT_EQ(ExpectedValuesData::from_json(entry("null")).error().to_string(),
            "data did not match any variant of untagged enum ShipExpectedValuesEntry");
  EXPECT_EQ(ExpectedValuesData::from_json(R"({"time": 1, "time": 1, "data": {}})").error().to_string(),
            "expected values repeat the member \"time\"");
  // An object with neither field names the first of them; the array form says how many it found.
  EXPECT_EQ(ExpectedValuesData::from_json("{}").error().to_string(), "expected values lack the member \"time\"");
  EXPECT_EQ(ExpectedValuesData::from_json("[1]").error().to_string(),
            "invalid length 1, expected struct ExpectedValuesData with 2 elements");
}

TEST(ExpectedValues, RatesResultsAgainstTheExpectedValues) {
  // Ship 2 has an empty entry, ship 3 expects no frags and no wins, and ship 4 expects no damage.
  // Ship 9, used below, is not listed at all.
  const auto data = ExpectedValuesData::from_json(R"({"time": 0, "data": {
    "1": [1000, 1, 50], "2": [], "3": [1000, 0, 0], "4": [0, 1, 50]}})");
  ASSERT_TRUE(data.has_value());
  struct Case {
    const char* what;
    std::vector<ShipBattleTotals> totals;
    std::uint8_t band;
  };
  // Totals read ship, damage, frags, battles, wins. The won battle sums to about 1650, between the
  // thresholds 1550 and 1750, hence band 4. A positive result where zero is expected lands in the
  // top band, while zero against zero adds nothing that lifts the band.
  const Case cases[] = {
      {"nothing to rate", {}, NO_RATING_BAND},
      {"no ship with values", {{2, 1000, 1, 1, 1}, {9, 1000, 1, 1, 1}}, NO_RATING_BAND},
      {"no battles", {{1, 0, 0, 0, 0}}, NO_RATING_BAND},
      {"no expected damage", {{4, 1000, 1, 1, 1}}, NO_RATING_BAND},
      // damage term 1, frags term 1, wins term (2 - 0.7) / (1 - 0.7): about 300 + 700 + 650.
      {"one battle won", {{1, 1000, 1, 1, 1}}, 4},
      {"an empty entry counts as absent", {{2, 99999, 9, 9, 9}, {1, 1000, 1, 1, 1}, {9, 99999, 9, 9, 9}}, 4},
      {"below every threshold", {{1, 300, 0, 1, 0}}, 0},
      {"no frags where none are expected", {{3, 1000, 0, 1, 0}}, 0},
      {"frags where none are expected", {{3, 1000, 1, 1, 0}}, 7},
      {"wins where none are expected", {{3, 0, 0, 1, 1}}, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpectedValuesData::rating_band(&*data, c.totals), c.band) << c.what;
  }
  const ShipBattleTotals one{1, 1000, 1, 1, 1};
  // The braces build a view of one element from a pointer and a length. Without data there is
  // nothing to rate against, whatever the totals.
  EXPECT_EQ(ExpectedValuesData::rating_band(nullptr, {&one, 1}), NO_RATING_BAND);
}

TEST(ExpectedValues, BandsStartAtTheirThresholds) {
  // Each threshold belongs to the band it opens: 749.999 is still band 0 and 750 is band 1.
  // Negative ratings fall into band 0, and there is no upper limit to band 7.
  const std::pair<double, std::uint8_t> cases[] = {{-1, 0},     {0, 0},    {749.999, 0}, {750, 1},  {1099.999, 1},
                                                   {1100, 2},   {1350, 3}, {1550, 4},    {1750, 5}, {2100, 6},
                                                   {2449.9, 6}, {2450, 7}, {1e300, 7}};
  for (const auto& [rating, band] : cases) EXPECT_EQ(rating_band_for(rating), band) << rating;
}

}  // namespace

namespace {

// SingleBattleRating works out the win terms once; every battle must still rate as rating_of_sums of that battle
// alone, to the last bit, including values that are zero, negative zero, negative or not a number.
TEST(ExpectedValues, SingleBattleRatingIsTheRatingOfThatBattleAlone) {
  using krev_replay_insights::expected_values::rating_of_sums;
  using krev_replay_insights::expected_values::RatingSums;
  using krev_replay_insights::expected_values::SingleBattleRating;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Covers zero, negative zero, negative and NaN expectations, where a shortcut in the precomputed
  // terms could differ from the full calculation.
  const ShipExpectedValues values[] = {{50000, 1.0, 50.0}, {1234.5, 0.7, 48.3}, {1000, 0, 0}, {1000, -0.0, -0.0},
                                       {0, 1, 50},         {-500, -1, 120},     {nan, 1, 50}, {1000, nan, nan}};
  // The last battle uses the largest integers, which a double cannot hold exactly, so both paths
  // must convert them the same way.
  const std::tuple<std::uint64_t, std::int64_t, bool> battles[] = {
      {0, 0, false}, {0, 0, true}, {49999, 1, false}, {123456, 7, true}, {1, -3, false}, {UINT64_MAX, INT64_MAX, true}};
  for (const ShipExpectedValues& v : values) {
    // One rater serves all battles of a ship, so state leaking from one call into the next would
    // show up as a mismatch.
    const SingleBattleRating rate(v);
    for (const auto& [damage, frags, win] : battles) {
      RatingSums sums;
      // The final 1 is the battle count, which makes the sums describe exactly one battle.
      sums.add(v, static_cast<double>(damage), static_cast<double>(frags), win ? 1u : 0u, 1);
      const auto want = rating_of_sums(sums);
      const auto got = rate(damage, frags, win);
      // Both paths must agree on whether a rating exists at all. This has to stop the test on
      // failure, because got is dereferenced below.
      ASSERT_EQ(got.has_value(), want.has_value()) << v.average_damage_dealt << " " << damage;
      if (!want) continue;
      if (std::isnan(want->value)) {
        // NaN can have many bit patterns, so only its being NaN is compared.
        EXPECT_TRUE(std::isnan(*got));
      } else {
        // Comparing the bits also separates 0.0 from -0.0, which ordinary floating-point equality
        // treats as equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(want->value))
            << v.average_damage_dealt << " " << v.average_frags << " " << damage << " " << frags << " " << win;
      }
    }
  }
}

}  // namespace
