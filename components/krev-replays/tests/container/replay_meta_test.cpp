/*
 * Checks how replay metadata JSON becomes a ReplayMeta record, and how parse errors are put into
 * words. Most tests take one complete sample text, replace a piece of it and compare the resulting
 * record or error detail. Another feeds edge cases both to the usual entry point and to the
 * general JSON parser and requires the same outcome. The final test pins the display and debug
 * text of several ParseError variants.
 */
#include "krev_replays/replay_meta.hpp"

#include <gtest/gtest.h>

#include "container/replay_meta_json.hpp"
#include "krev_replays/parse_error.hpp"

namespace {

using krev_replays::ParseError;
using krev_replays::ReplayMeta;

// The edits below search for exact pieces of this text, spacing included, and change the first
// match, so reformatting it or reordering its keys can break them. The second shipId is 2^64 - 1,
// the largest unsigned 64-bit value, and the negative id shows that this field is signed.
constexpr const char* kFull = R"({
  "clientVersionFromExe": "14,3,0,8123456", "clientVersionFromXml": "14.3.0", "dateTime": "03.04.2026 21:05:09",
  "gameType": "RandomBattle", "gameMode": 7, "duration": 1200, "mapId": 10, "mapName": "spaces/10_sample",
  "mapDisplayName": "10_sample", "scenario": "Domination", "scenarioConfigId": 42, "matchGroup": "pvp",
  "playerName": "Rook", "futureKey": {"ignored": true},
  "vehicles": [{"name": "Rook", "shipId": 4181604336, "id": 500, "relation": 0},
               {"name": "Wren", "shipId": 18446744073709551615, "id": -3, "relation": 2}]})";

TEST(ReplayMeta, ReadsEveryField) {
  auto meta = ReplayMeta::from_json(kFull);
  ASSERT_TRUE(meta) << meta.error().debug_string();
  EXPECT_EQ(meta->clientVersionFromExe, "14,3,0,8123456");
  EXPECT_EQ(meta->clientVersionFromXml, "14.3.0");
  EXPECT_EQ(meta->dateTime, "03.04.2026 21:05:09");
  EXPECT_EQ(meta->gameType, "RandomBattle");
  EXPECT_EQ(meta->gameMode, 7u);
  EXPECT_EQ(meta->duration, 1200u);
  EXPECT_EQ(meta->mapId, 10u);
  EXPECT_EQ(meta->mapName, "spaces/10_sample");
  EXPECT_EQ(meta->mapDisplayName, "10_sample");
  EXPECT_EQ(meta->scenario, "Domination");
  EXPECT_EQ(meta->scenarioConfigId, 42u);
  EXPECT_EQ(meta->matchGroup, "pvp");
  EXPECT_EQ(meta->playerName, "Rook");
  ASSERT_EQ(meta->vehicles.size(), 2u);
  EXPECT_EQ(meta->vehicles[0], (krev_replays::VehicleInfoMeta{"Rook", 4181604336u, 500, 0}));
  EXPECT_EQ(meta->vehicles[1], (krev_replays::VehicleInfoMeta{"Wren", 18446744073709551615u, -3, 2}));

  const auto ref = meta->as_ref();
  // Equal data pointers prove that the reference form views the record's own strings without
  // copying, so it must not outlive the record.
  EXPECT_EQ(ref.mapName.data(), meta->mapName.data());
  EXPECT_EQ(ref.matchGroup, "pvp");
  EXPECT_EQ(ref.vehicles, &meta->vehicles);
}

// The five keys with a value here are enough for a record. A null gameType reads as absent, just
// like the missing matchGroup, whereas a null vehicles is refused in the next test.
TEST(ReplayMeta, OptionalFieldsDefault) {
  auto meta = ReplayMeta::from_json(
      R"({"clientVersionFromExe":"1,2,3,4","dateTime":"x","mapName":"m","playerName":"p","vehicles":[],)"
      R"("gameType":null})");
  ASSERT_TRUE(meta) << meta.error().debug_string();
  EXPECT_FALSE(meta->gameType);
  EXPECT_FALSE(meta->matchGroup);
  EXPECT_EQ(meta->duration, 0u);
  EXPECT_EQ(meta->clientVersionFromXml, "");
}

TEST(ReplayMeta, RejectsMissingOrMistypedFields) {
  // from is a piece of the sample text and to is what replaces it. Cases that swap the vehicle
  // list for another value move the old entries under an unread "later" key, so the JSON stays
  // well formed and only the type is wrong. 4294967296 is 2^32, one more than an unsigned 32-bit
  // field can hold.
  struct Case {
    std::string from;
    std::string to;
    const char* detail;
  } cases[] = {
      {R"("playerName": "Rook",)", "", "missing field `playerName`"},
      {R"("mapId": 10)", R"("mapId": "10")", "field `mapId` is not an integer in range"},
      {R"("mapId": 10)", R"("mapId": -1)", "field `mapId` is not an integer in range"},
      {R"("duration": 1200)", R"("duration": 4294967296)", "field `duration` is not an integer in range"},
      {R"("gameType": "RandomBattle")", R"("gameType": 3)", "field `gameType` is not a string"},
      {R"("relation": 2)", R"("relation": 2.5)", "field `relation` is not an integer in range"},
      {R"("id": -3, )", "", "missing field `id`"},
      {R"("mapName": "spaces/10_sample")", R"("mapName": {"mapName": "m"})", "field `mapName` is not a string"},
      {R"("vehicles": [)", R"("vehicles": 5, "later": [)", "field `vehicles` is not a list"},
      {R"("vehicles": [)", R"("vehicles": null, "later": [)", "field `vehicles` is not a list"},
      {R"("vehicles": [)", R"("vehicles": {"name": "Rook"}, "later": [)", "field `vehicles` is not a list"},
      {R"([{"name": "Rook")", R"([[{"name": "Rook"}], {"name": "Rook")", "vehicles: entry is not an object"},
      {R"("vehicles": [)", R"("vehicles": [], "vehicles": [7, )", "vehicles: entry is not an object"},
  };
  for (const auto& c : cases) {
    std::string text = kFull;
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    auto meta = ReplayMeta::from_json(text);
    ASSERT_FALSE(meta) << c.from;
    const auto* e = meta.error().get_if<krev_replays::parse_errors::InvalidJson>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->detail, c.detail);
  }
  const auto detail = [](std::string_view text) {
    auto meta = ReplayMeta::from_json(text);
    const auto* e = meta ? nullptr : meta.error().get_if<krev_replays::parse_errors::InvalidJson>();
    // If the text parses after all, or fails in another way, this placeholder makes the comparison
    // fail instead of following a null pointer.
    return e == nullptr ? std::string("<no InvalidJson>") : e->detail;
  };
  EXPECT_EQ(detail("[]"), "metadata is not a JSON object");
  EXPECT_EQ(detail(std::string("[") + kFull + "]"), "metadata is not a JSON object");
  EXPECT_EQ(detail("\"\""), "metadata is not a JSON object");
  // The brackets are balanced and sit under a key the record does not read, yet the depth limit
  // applies to skipped values too.
  EXPECT_EQ(detail(R"({"deep": )" + std::string(100, '[') + std::string(100, ']') + "}"), "nesting too deep");
  // Depth has to be refused early: a reader recursing once per bracket could exhaust the stack on
  // such input.
  EXPECT_FALSE(ReplayMeta::from_json(std::string(100000, '[')));
  EXPECT_TRUE(detail(std::string(kFull) + ",").starts_with("[json.exception.parse_error.101]")) << detail(kFull);
  // Required fields are missing here as well, but the syntax error is the one reported.
  EXPECT_TRUE(detail(R"({"mapId": 1,})").starts_with("[json.exception.parse_error.101]"));
}

// Values the record does not read are skipped however they nest, even where they hold the record's own
// key names; a key given twice counts with its last value, the vehicle list included.
TEST(ReplayMeta, SkipsUnreadValuesAndKeepsTheLastOfARepeatedKey) {
  std::string text = kFull;
  const auto replace = [&](std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    // A fatal assertion needs a function returning void, and it leaves only this lambda, not the
    // test.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  // The sample gives mapId 10 earlier on, so the 11 added here comes last and wins; the "x" nested
  // inside futureKey does not count.
  replace(R"("futureKey": {"ignored": true})",
          R"("futureKey": {"mapId": "x", "vehicles": [1], "deeper": [[{"name": 1, "playerName": 2}]]}, "mapId": 11)");
  // These wrongly typed values come before the good ones. No error may result, because a key's
  // type matters only for its last value.
  replace(R"("clientVersionFromExe")", R"("vehicles": 3, "playerName": [], "clientVersionFromExe")");
  replace(R"("relation": 0})", R"("relation": 1, "crew": [{"name": 7, "id": "x"}], "relation": 0})");
  auto meta = ReplayMeta::from_json(text);
  ASSERT_TRUE(meta) << meta.error().debug_string();
  EXPECT_EQ(meta->mapId, 11u);
  EXPECT_EQ(meta->playerName, "Rook");
  ASSERT_EQ(meta->vehicles.size(), 2u);
  EXPECT_EQ(meta->vehicles[0], (krev_replays::VehicleInfoMeta{"Rook", 4181604336u, 500, 0}));
  EXPECT_EQ(meta->vehicles[1], (krev_replays::VehicleInfoMeta{"Wren", 18446744073709551615u, -3, 2}));
}

// Metadata is read by a plain reader that leaves whatever it does not know to the general JSON parser: on
// texts at the edges of what it knows, both give the same record or the same error.
TEST(ReplayMeta, PlainReadingAgreesWithTheGeneralParser) {
  const std::string full = kFull;
  const auto with = [&](std::string_view from, std::string_view to) {
    std::string text = full;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // This lambda returns a string, so it cannot use a fatal assertion; the check keeps replace
    // from being called with npos, which would throw.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // The table does not say which texts are valid, only that both readers must agree on them. The
  // bytes ed a0 80 would encode U+D800, a surrogate that UTF-8 forbids. 123456789012345678901 has
  // 21 digits and exceeds even 64 bits, while eighteen nines still fit.
  const std::string cases[] = {
      full,
      with("\"Rook\", \"futureKey\"", "\"R\\u00f6\\\"k\", \"futureKey\""),   // escapes
      with("\"Rook\", \"futureKey\"", "\"R\xc3\xb6k\", \"futureKey\""),      // UTF-8
      with("\"Rook\", \"futureKey\"", "\"R\xc3k\", \"futureKey\""),          // a cut sequence
      with("\"Rook\", \"futureKey\"", "\"R\xed\xa0\x80k\", \"futureKey\""),  // a surrogate
      with("\"Rook\", \"futureKey\"", "\"R\x01k\", \"futureKey\""),          // a control character
      with("\"gameMode\": 7", "\"gameMode\": -0"),
      with("\"gameMode\": 7", "\"gameMode\": 07"),
      with("\"gameMode\": 7", "\"gameMode\": 7.0"),
      with("\"gameMode\": 7", "\"gameMode\": 7e0"),
      with("\"gameMode\": 7", "\"gameMode\": -7"),
      with("\"gameMode\": 7", "\"gameMode\": 4294967296"),
      with("\"gameMode\": 7", "\"gameMode\": 123456789012345678901"),
      with("\"gameMode\": 7", "\"gameMode\": -"),
      with("\"gameMode\": 7", "\"gameMode\": truex"),
      with("\"gameMode\": 7", "\"gameMode\": nul"),
      with("\"shipId\": 4181604336", "\"shipId\": 999999999999999999"),
      with("\"id\": -3", "\"id\": -999999999999999999"),
      with("\"relation\": 2}]", "\"relation\": 2},]"),
      with("\"relation\": 2}]", "\"relation\": 2}"),
      "\xef\xbb\xbf" + full,  // a byte-order mark
      full + " \n\t\r",
      full + " x",
      full + "{}",
      "",
      "  ",
      "[]",
      "{\"a\" 1}",
      "{\"a\":1,}",
      "{\"vehicles\":[]}",
  };
  for (const auto& text : cases) {
    const auto usual = ReplayMeta::from_json(text);
    const auto general = krev_replays::detail::replay_meta_from_general_json(text);
    ASSERT_EQ(usual.has_value(), general.has_value()) << text;
    if (usual) {
      EXPECT_EQ(*usual, *general) << text;
    } else {
      // For InvalidJson this text is fixed and leaves out the detail, so two such errors agree
      // here even if their details differ.
      EXPECT_EQ(usual.error().to_string(), general.error().to_string()) << text;
    }
  }
  // The widest integers the plain reader takes itself.
  const auto tight = ReplayMeta::from_json(
      R"({"clientVersionFromExe":"1,2,3,4","dateTime":"d","mapName":"m","playerName":"p","gameMode":18,)"
      R"("vehicles":[{"name":"n","shipId":999999999999999999,"id":-999999999999999999,"relation":1}]})");
  // Any eighteen-digit number fits both 64-bit types: 999999999999999999 is below
  // 9223372036854775807, the signed maximum.
  ASSERT_TRUE(tight) << tight.error().debug_string();
  EXPECT_EQ(tight->gameMode, 18u);
  EXPECT_EQ(tight->vehicles.at(0), (krev_replays::VehicleInfoMeta{"n", 999999999999999999u, -999999999999999999, 1}));
}

TEST(ParseError, DisplayAndDebugForms) {
  namespace pe = krev_replays::parse_errors;
  // display is a sentence, while debug names the variant and its fields. For InvalidJson only
  // debug carries the detail, quoted and escaped, so a newline appears as a backslash and an n.
  struct Case {
    ParseError error;
    const char* display;
    const char* debug;
  } cases[] = {
      {pe::InvalidPacketData{}, "invalid packet data", "InvalidPacketData"},
      {pe::InvalidMetaLength{900, 40}, "metadata length 900 runs beyond the file's 40 bytes",
       "InvalidMetaLength { meta_len: 900, file_len: 40 }"},
      {pe::BattleResultsLengthMismatch{10, 3}, "battle results claim 10 bytes but 3 remain",
       "BattleResultsLengthMismatch { expected: 10, remaining: 3 }"},
      {pe::ExposedMethodMappingDrift{"onRibbon", 4, "Avatar", 1, 2},
       "method onRibbon (id 4) of entity type Avatar takes 1 arguments, the packet has 2",
       R"(ExposedMethodMappingDrift { method: "onRibbon", method_id: 4, entity_type: "Avatar", expected: 1, got: 2 })"},
      {pe::InvalidJson{"say \"hi\"\n"}, "invalid JSON in replay data", R"(InvalidJson("say \"hi\"\n"))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(c.error.debug_string(), c.debug);
  }
}

}  // namespace
