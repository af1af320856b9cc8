/*
 * Reads single Token and ReplaySettings records from short texts and compares the result, or the
 * error, with what is wanted. Accepted texts pin down defaults, skipped fields and the largest
 * values. Rejected ones sit in tables that pair a text with an error kind and the leading names of
 * that error, which fails_with checks.
 */
#include "quillhaven/db/migrate_ron/legacy_records.hpp"

#include "legacy_test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillhaven::db::migrate_ron {
namespace {

using testing::fails_with;
using testing::read_record_text;
using K = LegacyErrorKind;
namespace cfg = quillhaven_config::settings;

TEST(LegacyToken, RequiredFieldsInOrderAndRanges) {
  // The fields come in another order than the struct's, the unknown field old is skipped along
  // with its list, and user_id holds the largest 64-bit value. An empty oauth_token counts as
  // present.
  auto got = read_record_text<cfg::Token>(
      "Token(oauth_token: \"\", client_id: \"c\", user_id: 18446744073709551615, username: \"u\", old: [1],)");
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  EXPECT_EQ(*got, (cfg::Token{"u", 18446744073709551615ull, "c", ""}));
  struct Bad {
    const char* text;
    testing::ExpectedError want;
  };
  // Missing fields are reported in a fixed order: the second text lacks both username and
  // client_id, and username is named. Field names are case-sensitive, so Username is skipped as
  // unknown. A bad value or a duplicate is reported before the fields still missing.
  const Bad bad[] = {
      {"(username: \"u\", user_id: 1, client_id: \"c\")", {K::MissingField, {"oauth_token", "Token"}}},
      {"(user_id: 1, oauth_token: \"t\")", {K::MissingField, {"username", "Token"}}},
      {"(Username: \"u\", user_id: 1, client_id: \"c\", oauth_token: \"t\")", {K::MissingField, {"username"}}},
      {"(user_id: 18446744073709551616)", {K::IntegerOutOfRange}},
      {"(user_id: -1)", {K::IntegerOutOfRange}},
      {"(user_id: 1.0)", {K::ExpectedValue}},
      {"(user_id: \"1\")", {K::ExpectedValue}},
      {"(username: \"u\", username: \"u\")", {K::DuplicateField, {"username", "Token"}}},
      {"Tok(username: \"u\")", {K::WrongRecordName, {"Token", "Tok"}}},
  };
  for (const auto& b : bad) EXPECT_TRUE(fails_with(read_record_text<cfg::Token>(b.text), b.want)) << b.text;
}

TEST(LegacyReplaySettings, RequiredFieldsAbsentValuesAndEnums) {
  // The two flags are required even though the struct has defaults for them; the other fields keep
  // their defaults when absent.
  auto got = read_record_text<cfg::ReplaySettings>("(show_observed_damage: false, show_entity_id: true)");
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  cfg::ReplaySettings want;
  want.show_entity_id = true;
  EXPECT_EQ(*got, want);

  // None is an enumerator of grouping here, not an absent value. The later Grouping differs in
  // case, so it is skipped and neither overwrites grouping nor counts as a duplicate.
  auto full = read_record_text<cfg::ReplaySettings>(
      "ReplaySettings(show_entity_id: false, show_observed_damage: true, grouping: None, auto_export_format: Csv, "
      "discord_video_speed: 4294967295, clan_upload_code: \"\", discord_webhook_url: r\"https://x/y?z\", "
      "Grouping: Ship)");
  ASSERT_TRUE(full.has_value()) << full.error().to_string();
  EXPECT_EQ(full->grouping, cfg::ReplayGrouping::None);
  EXPECT_EQ(full->auto_export_format, cfg::ReplayExportFormat::Csv);
  EXPECT_EQ(full->discord_video_speed, 4294967295u);
  EXPECT_EQ(full->discord_webhook_url, "https://x/y?z");

  struct Bad {
    const char* text;
    testing::ExpectedError want;
  };
  // An enum value must be a bare identifier in exact case: a quoted one is no value of that type,
  // while json is an unknown variant whose error lists the name found, then the accepted ones.
  const Bad bad[] = {
      {"()", {K::MissingField, {"show_entity_id", "ReplaySettings"}}},
      {"(show_entity_id: true)", {K::MissingField, {"show_observed_damage", "ReplaySettings"}}},
      {"(show_entity_id: true, show_observed_damage: true, discord_video_speed: 4294967296)", {K::IntegerOutOfRange}},
      {"(show_entity_id: true, show_observed_damage: true, discord_video_speed: -1)", {K::IntegerOutOfRange}},
      {"(show_entity_id: true, show_observed_damage: true, discord_video_speed: 20.0)", {K::ExpectedValue}},
      {"(show_entity_id: true, show_observed_damage: true, auto_export_format: \"Json\")", {K::ExpectedValue}},
      {"(show_entity_id: true, show_observed_damage: true, auto_export_format: json)",
       {K::UnknownVariant, {"json", "Json", "Cbor", "Csv"}}},
      {"(show_entity_id: 1, show_observed_damage: true)", {K::ExpectedValue}},
      {"(show_entity_id: true, show_entity_id: true)", {K::DuplicateField, {"show_entity_id", "ReplaySettings"}}},
  };
  for (const auto& b : bad) EXPECT_TRUE(fails_with(read_record_text<cfg::ReplaySettings>(b.text), b.want)) << b.text;
}

}  // namespace
}  // namespace quillhaven::db::migrate_ron
