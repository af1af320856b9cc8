/*
 * Follows a recorded battle from parsed JSON to the body of the request, comparing whole texts so
 * that member order counts as well as content. Chat removal is tested first, then the preparation
 * of a record for a given recorder, then the encoder, and last the envelope that joins preparation
 * and encoding and enforces the size limit. Refusals and failures come back as returned errors,
 * which the helper prepared turns into text so that one table can hold both outcomes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../../support/locale_scope.hpp"
#include "qh_test_json/cpython.hpp"
#include "quillhaven/integrations/clan_trajectories/clan_trajectories.hpp"

namespace quillhaven::integrations::clan_trajectories {
namespace {

using json = nlohmann::ordered_json;

// The ordered JSON type keeps members as the text gives them; a sorting type would hide the
// changes of order checked below.
json parse(std::string_view text) { return json::parse(text); }

// What the preparation makes of a record recorded by "Skipper": the compact record, or the refusal's debug form.
std::string prepared(std::string_view record) {
  auto out = prepare_trajectoires_payload(parse(record), "Skipper");
  return out ? out->dump() : "refused " + out.error().debug_string();
}

TEST(ClanTrajectoiresPayload, ChatKeysGoAtAnyDepthTheLastMemberTakingTheirPlace) {
  json value = parse(R"({"a":1,"chat":[1],"b":{"x":1,"game_chat":2,"y":3,"chat":4,"z":5},)"
                     R"("c":[{"chat":1,"k":2},{"Chat":1,"chatter":2}],"d":4})");
  // Removal fills the gap with the last member instead of shifting the rest. In b, z takes the
  // place of game_chat, giving x, z, y, chat, and dropping chat leaves x, z, y. At the top, d
  // moves ahead of b in the same way. Chat and chatter stay, so the match respects case and does
  // not take a mere prefix.
  strip_chat_keys(value);
  EXPECT_EQ(value.dump(), R"({"a":1,"d":4,"b":{"x":1,"z":5,"y":3},"c":[{"k":2},{"Chat":1,"chatter":2}]})");
}

TEST(ClanTrajectoiresPayload, PreparationTable) {
  // In the first case navire, the last member, fills the place of the removed db_id. A ship that
  // is no object refuses the record even after the recorder has matched, and the search goes on
  // past a recorder found on the wrong team. 9223372036854775808 is one above the signed 64-bit
  // maximum, so it counts as no team and equals the ship's missing equipe, yet it is written back
  // unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      // The recorder on the perspective team; a non-clan name is blanked in place, a missing one appended.
      {R"({"perspective_equipe":0,"navires":[)"
       R"({"entite":1,"db_id":77,"clan_qrv":true,"joueur":"Skipper","equipe":0,"navire":"A"},)"
       R"({"clan_qrv":false,"joueur":"Rival","equipe":1},{"equipe":1,"clan_qrv":false}],"chat":[]})",
       R"({"perspective_equipe":0,"navires":[{"entite":1,"navire":"A","clan_qrv":true,"joueur":"Skipper",)"
       R"("equipe":0},{"clan_qrv":false,"joueur":null,"equipe":1},{"equipe":1,"clan_qrv":false,"joueur":null}]})"},
      {R"({"perspective_equipe":0,"navires":[]})", "refused PerspectiveNotInClan"},
      {R"({"perspective_equipe":0})", R"(refused Malformed("navires"))"},
      {R"({"perspective_equipe":0,"navires":{}})", R"(refused Malformed("navires"))"},
      {R"([1])", R"(refused Malformed("navires"))"},
      {R"({"perspective_equipe":0,"navires":[{"clan_qrv":true,"joueur":"Skipper","equipe":0},7]})",
       R"(refused Malformed("navire"))"},
      {R"({"perspective_equipe":0,"navires":[{"joueur":"Skipper","equipe":0}]})", R"(refused Malformed("clan_qrv"))"},
      {R"({"perspective_equipe":0,"navires":[{"clan_qrv":"true","joueur":"Skipper","equipe":0}]})",
       R"(refused Malformed("clan_qrv"))"},
      // Recorder on the other team only; then also as a second clan ship on the perspective team.
      {R"({"perspective_equipe":0,"navires":[{"clan_qrv":true,"joueur":"Skipper","equipe":1}]})",
       "refused PerspectiveNotInClan"},
      {R"({"perspective_equipe":0,"navires":[{"clan_qrv":true,"joueur":"Skipper","equipe":1},)"
       R"({"clan_qrv":true,"joueur":"Skipper","equipe":0}]})",
       R"({"perspective_equipe":0,"navires":[{"clan_qrv":true,"joueur":"Skipper","equipe":1},)"
       R"({"clan_qrv":true,"joueur":"Skipper","equipe":0}]})"},
      {R"({"perspective_equipe":-1,"navires":[{"clan_qrv":true,"joueur":"Skipper","equipe":0}]})",
       "refused PerspectiveNotInClan"},
      {R"({"perspective_equipe":0,"navires":[{"clan_qrv":true,"joueur":"skipper","equipe":0}]})",
       "refused PerspectiveNotInClan"},
      {R"({"perspective_equipe":0,"navires":[{"clan_qrv":false,"joueur":"Skipper","equipe":0}]})",
       "refused PerspectiveNotInClan"},
      // Team numbers: a fraction or a text is no team; two missing ones are equal.
      {R"({"perspective_equipe":0.0,"navires":[{"clan_qrv":true,"joueur":"Skipper","equipe":0}]})",
       "refused PerspectiveNotInClan"},
      {R"({"navires":[{"clan_qrv":true,"joueur":"Skipper","equipe":"0"}]})",
       R"({"navires":[{"clan_qrv":true,"joueur":"Skipper","equipe":"0"}]})"},
      {R"({"perspective_equipe":9223372036854775808,"navires":[{"clan_qrv":true,"joueur":"Skipper"}]})",
       R"({"perspective_equipe":9223372036854775808,"navires":[{"clan_qrv":true,"joueur":"Skipper"}]})"},
  };
  for (const auto& [record, expected] : cases) EXPECT_EQ(prepared(record), expected) << record;
}

TEST(ClanTrajectoiresPayload, BodyTextIsWhatNlohmannsDumpWrites) {
  // Doubles and integers are mixed because they are spelled differently: 0.0 keeps its fraction, 0
  // has none, and -0.0 keeps its sign. 5e-324 is the smallest positive double, and dump() writes
  // NaN and infinity as null.
  json numbers = json::array({0.0,
                              -0.0,
                              1e-5,
                              0.0001,
                              0.12345,
                              1e15,
                              1e16,
                              123456789012345678.0,
                              1.5,
                              -2.25,
                              10.0,
                              1e300,
                              -1e-300,
                              5e-324,
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max(),
                              std::numeric_limits<std::uint64_t>::max(),
                              0,
                              -1,
                              true,
                              false,
                              nullptr});
  json texts = json::array({"", "plain", "é", "\x01", "\x7f", "a\"b\\c", "\n\t\b\f\r", "\xF0\x9F\x8C\x8A"});
  json document = json::object();
  document["numbers"] = numbers;
  document["texts"] = texts;
  document["é \"key\""] = json::object();
  document["nested"] = json::array({json::array(), json::object(), json::array({json::array({1, 2.5}), "x"})});
  const auto body = encode_trajectoires_request(document);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, document.dump());

  // Numbers as the records hold them (1 and 4 decimals) write as dump() writes them; any double reads back.
  std::mt19937_64 random(68);
  std::uniform_real_distribution<double> unit(-2.0, 2.0);
  json rounded = json::array();
  std::vector<double> raw;
  for (int i = 0; i < 20000; ++i) {
    rounded.push_back(rounded_number(unit(random), 4));
    rounded.push_back(rounded_number(unit(random) * 1000, 1));
    // Taking 64 random bits as a double spreads over the whole range of exponents and can also
    // give NaN, which a draw from unit would not.
    raw.push_back(std::bit_cast<double>(random()));
  }
  EXPECT_EQ(encode_trajectoires_request(rounded).value(), rounded.dump());
  std::size_t unread = 0;
  for (const double value : raw) {
    const auto text = encode_trajectoires_request(json::array({value})).value();
    // The encoding above must succeed for NaN and infinity too, but they leave no number to read
    // back.
    if (!std::isfinite(value)) continue;
    // Skips the opening bracket; strtod stops by itself at the closing one, so [1.5] reads as 1.5.
    const double back = std::strtod(text.c_str() + 1, nullptr);
    // Bits are compared because == would accept 0.0 for -0.0.
    if (std::bit_cast<std::uint64_t>(back) != std::bit_cast<std::uint64_t>(value)) ++unread;
  }
  EXPECT_EQ(unread, 0U);
}

TEST(ClanTrajectoiresPayload, EnvelopeAndItsSizeLimit) {
  const auto record = R"({"perspective_equipe":0,"navires":[{"clan_qrv":true,"joueur":"Skipper","equipe":0}],"x":""})";
  const auto single = trajectoires_request_body(parse(record), "Skipper", false);
  ASSERT_TRUE(single);
  const std::string head = R"({"format":1,"outil":"quillhaven-qrv/1.0.6","historique":false,"partie":{)";
  EXPECT_EQ(*single, head + R"("perspective_equipe":0,"navires":[{"clan_qrv":true,"joueur":"Skipper","equipe":0}],)"
                            R"("x":""}})");
  EXPECT_EQ(qh_test::cpython_json_mismatches({*single}), std::vector<std::size_t>{});

  // Padding the text member brings the body to exactly the limit, then one byte over.
  auto padded = parse(record);
  // The letter takes one byte and needs no escape, so the limit minus the size with an empty x
  // lands exactly on the limit. The subtraction is unsigned and relies on the unpadded body being
  // smaller than the limit.
  padded["x"] = std::string(kMaxTrajectoiresBodyBytes - single->size(), 'a');
  const auto at_limit = trajectoires_request_body(padded, "Skipper", false);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->size(), kMaxTrajectoiresBodyBytes);
  const auto history = trajectoires_request_body(parse(record), "Skipper", true);
  ASSERT_TRUE(history);
  EXPECT_TRUE(history->starts_with(R"({"format":1,"outil":"quillhaven-qrv/1.0.6","historique":true,"partie":{)"));
  padded["x"] = padded["x"].get<std::string>() + "a";
  const auto over = trajectoires_request_body(padded, "Skipper", false);
  ASSERT_FALSE(over);

  auto broken = parse(record);
  // The byte FF never occurs in valid UTF-8. The JSON value stores it unchecked, so the failure
  // arises at encoding and must come back as an error, not an exception.
  broken["x"] = std::string("\xFF");
  const auto unencodable = trajectoires_request_body(broken, "Skipper", false);
  ASSERT_FALSE(unencodable);
  // The settings show these texts in the window's language.
  const struct {
    const char* locale;
    const char* too_large;
    const char* unencodable;
  } texts[] = {{"en", "battle too large (2048 KB), not sent", "preparation failed: "},
               {"fr", "partie trop lourde (2048 Ko), non envoyée", "préparation impossible : "}};
  for (const auto& t : texts) {
    // Both errors were made before this scope, so their text has to be chosen when it is shown,
    // not when the error arises.
    const qh_test::LocaleScope scope(t.locale);
    EXPECT_EQ(over.error().status_text().shown(), t.too_large);
    EXPECT_TRUE(unencodable.error().status_text().shown().starts_with(t.unencodable))
        << unencodable.error().status_text().shown();
  }

  // An empty ship list is well formed, so the refusal is for want of the recorder and not
  // Malformed, although perspective_equipe is missing too.
  const auto declined = trajectoires_request_body(parse(R"({"navires":[]})"), "Skipper", false);
  ASSERT_FALSE(declined);
  EXPECT_TRUE(std::holds_alternative<TrajectoiresBodyError::Declined>(declined.error().value));
  EXPECT_EQ(declined.error().status_text().shown(), "PerspectiveNotInClan");
}

}  // namespace
}  // namespace quillhaven::integrations::clan_trajectories
