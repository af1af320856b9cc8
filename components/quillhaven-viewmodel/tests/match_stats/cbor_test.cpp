/*
 * Checks the CBOR codec of the stats service from both sides: requests are encoded and compared
 * byte for byte, answers are decoded from fixed bytes and compared field by field. Both directions
 * go through the hex helper, so a fixture reads as the digits that travel on the wire. Refused
 * answers are compared by their whole message, which makes the wording and the path inside it,
 * such as players[0].ship_pr, part of what is tested.
 */
#include <gtest/gtest.h>

#include "quillhaven_viewmodel/match_stats/cbor.hpp"

#include <string>
#include <vector>

using namespace quillhaven_viewmodel::match_stats;

namespace {

// The fixtures are written by hand (tools/test-support/cbor_min.py prints the same bytes), not by our encoder.
std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  // Comparing i + 1 with the size keeps an empty text from wrapping below zero, and a lone last
  // digit is dropped rather than read as a byte.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// An empty result means the bytes were decoded, so comparing with "" is how a test expects
// success.
std::string decode_error(std::string_view bytes) {
  auto decoded = decode_match_stats_response(hex(bytes));
  return decoded ? "" : decoded.error();
}

}  // namespace

TEST(MatchStatsCbor, RequestBytesUseShortestHeadsAndTheFixedKeyOrder) {
  // The values pick a different head each: 23 fits the head byte (17), 1000 takes two more bytes
  // (19 03e8), 4181604048 takes four (1a f93e36d0) and UINT64_MAX takes eight (1b). The ship id
  // comes first in the initializer but last in the encoded player map.
  MatchStatsRequest request{{{4181604048u, 1000, Realm::Eu}, {UINT64_MAX, 23, Realm::Asia}}, 7};
  auto bytes = encode_match_stats_request(request);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes,
            hex("a2686172656e615f69640767706c617965727382a36a6163636f756e745f69641903e866726567696f6e6265756773"
                "6869705f69641af93e36d0a36a6163636f756e745f69641766726567696f6e646173696167736869705f69641bfffff"
                "fffffffffff"));

  // Arena and account ids must fit a signed 64-bit integer although their fields are unsigned; the
  // ship id above may use all 64 bits.
  request.arena_id = static_cast<std::uint64_t>(INT64_MAX) + 1;
  ASSERT_FALSE(encode_match_stats_request(request));
  // The arena id has to be valid again, or the error could be about it instead of the account id.
  request.arena_id = 7;
  request.players[1].account_id = UINT64_MAX;
  EXPECT_NE(encode_match_stats_request(request).error().find("account id"), std::string::npos);
}

TEST(MatchStatsCbor, AnswerWithTagsUnknownKeysAndEveryFloatWidth) {
  // A self-described tag on the map, a tag on the player, half, single and double floats, null and
  // undefined for absent values, and keys the client does not know.
  auto decoded = decode_match_stats_response(hex(
      "d9d9f7a3686172656e615f69642467706c617965727381c1ab6a6163636f756e745f69640766726567696f6e62657567736869705f6964"
      "0366737461747573626f6b67626174746c65731904b0706f766572616c6c5f77696e5f72617465fb404bc0000000000067736869705f70"
      "72f965dc627072fa449c50006c736869705f626174746c6573f66f736869705f6176675f64616d616765f76565787472618201a1617802"
      "646d6f72656178"));
  ASSERT_TRUE(decoded) << decoded.error();
  // The byte 24 is a negative integer, -1 - 4 = -5, so a decoded arena id is signed.
  EXPECT_EQ(decoded->arena_id, -5);
  ASSERT_EQ(decoded->players.size(), 1u);
  const auto& player = decoded->players[0];
  EXPECT_EQ(player.account_id, 7);
  EXPECT_EQ(player.region, "eu");
  EXPECT_EQ(player.ship_id, 3u);
  EXPECT_EQ(player.status, PlayerStatus::Ok);
  EXPECT_EQ(player.battles, 1200);
  // The three widths in turn: fb is a double (55.5), f9 a half (65dc is 1024 * (1 + 476/1024) =
  // 1500) and fa a single (1250.5).
  EXPECT_EQ(player.overall_win_rate, 55.5);
  EXPECT_EQ(player.ship_pr, 1500.0);
  EXPECT_EQ(player.pr, 1250.5);
  EXPECT_EQ(player.ship_battles, std::nullopt);
  EXPECT_EQ(player.ship_avg_damage, std::nullopt);
  // This key is not in the answer at all, and reads the same as null and undefined do.
  EXPECT_EQ(player.overall_avg_damage, std::nullopt);
}

TEST(MatchStatsCbor, IndefiniteLengthsAndChunkedTexts) {
  // Map, array and player map of indefinite length; the key "region" sent in two chunks.
  auto decoded = decode_match_stats_response(
      hex("bf686172656e615f69640167706c61796572739fbf6a6163636f756e745f6964017f6372656763696f6eff626e6167736869705f6964"
          "0266737461747573626f6bffffff"));
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->players.size(), 1u);
  // The region is found only if the chunks "reg" and "ion" are joined before the key is compared;
  // the closing ffffff ends the player, the array and the outer map.
  EXPECT_EQ(decoded->players[0].region, "na");
  EXPECT_EQ(decoded->players[0].ship_id, 2u);
}

TEST(MatchStatsCbor, StatusTextsAndRefusedAnswers) {
  auto banned = decode_match_stats_response(
      hex("a2686172656e615f69640167706c617965727381a46a6163636f756e745f69640166726567696f6e626e6167736869705f696402667"
          "374617475736662616e6e6564"));
  ASSERT_TRUE(banned) << banned.error();
  // A status the client does not know is no decoding error: the player is kept and the text stays
  // available beside the Unknown value.
  EXPECT_EQ(banned->players[0].status, PlayerStatus::Unknown);
  EXPECT_EQ(banned->players[0].status_text, "banned");

  // Each entry breaks one rule. Numbers are not converted, so 1500 sent as an integer is refused
  // for ship_pr. The count beyond the bytes announces 2^64 - 1 players with none following, and
  // must end in a message like any other short input.
  const struct {
    const char* name;
    const char* bytes;
    const char* error;
  } refused[] = {
      {"integer ship_pr",
       "a2686172656e615f69640167706c617965727381a46a6163636f756e745f69640166726567696f6e626e6167736869705f6964026773686"
       "9"
       "705f70721905dc",
       "players[0].ship_pr: expected a floating-point number, found an integer"},
      {"top-level array", "8101", "the answer: expected a map, found an array"},
      {"no status",
       "a2686172656e615f69640167706c617965727381a36a6163636f756e745f69640166726567696f6e626e6167736869705f696402",
       "players[0]: the key \"status\" is missing"},
      {"doubled key",
       "a2686172656e615f69640167706c617965727381a56a6163636f756e745f69640166726567696f6e626e6167736869705f6964026673746"
       "1"
       "747573626f6b66726567696f6e626575",
       "players[0]: the key \"region\" is given twice"},
      {"no players", "a1686172656e615f696401", "the answer: the key \"players\" is missing"},
      {"cut short", "a2686172656e615f69640167706c6179657273", "the answer ends inside an item"},
      {"count beyond the bytes", "a2686172656e615f69640167706c61796572739bffffffffffffffff",
       "the answer ends inside an array"},
      {"negative ship id",
       "a2686172656e615f69640167706c617965727381a46a6163636f756e745f69640166726567696f6e626e6167736869705f6964206673746"
       "174"
       "7573626f6b",
       "players[0].ship_id: expected an unsigned integer, found an integer"},
      {"arena id past 63 bits", "a2686172656e615f69641bffffffffffffffff67706c617965727380",
       "arena_id: the integer does not fit 64 signed bits"},
  };
  for (const auto& c : refused) EXPECT_EQ(decode_error(c.bytes), c.error) << c.name;
}

TEST(MatchStatsCbor, NestingIsLimited) {
  // An unknown key whose value is 300 nested arrays; 200 are fine.
  const auto nested = [](std::size_t depth) {
    std::string bytes = "a3686172656e615f69640167706c617965727380656578747261";
    for (std::size_t i = 0; i < depth; ++i) bytes += "81";
    bytes += "00";
    return bytes;
  };
  // The outer map counts as a level too, but 200 arrays stay well below 256 either way. The limit
  // holds even though the value belongs to a key that is otherwise ignored.
  EXPECT_EQ(decode_error(nested(200)), "");
  EXPECT_EQ(decode_error(nested(300)), "the answer is nested deeper than 256");
}
