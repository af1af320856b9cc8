/*
 * Checks the JSON form of stored settings and the sealing of credentials. Two helpers wrap
 * SettingJson, so most tests compare plain text with plain values in both directions. The exact
 * strings are the storage format: changing one means that settings already saved may no longer be
 * read. The last test seals and opens a value directly through CredentialProtector.
 */
#include "quillhaven_config/settings/codecs.hpp"
#include "quillhaven_config/settings/credentials.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace quillhaven_config::settings;
using quillhaven_config::db::SettingJson;

// Turns a decoding error into nullopt, dropping its message; a test about the message has to call
// SettingJson itself.
template <class T>
std::optional<T> decode(std::string_view text) {
  auto r = SettingJson<T>::decode(text);
  return r ? std::optional<T>(*r) : std::nullopt;
}
template <class T>
std::string encode(const T& value) {
  // value() throws if encoding fails, which gtest reports as a failure of the test.
  return SettingJson<T>::encode(value).value();
}

TEST(SettingForms, EnumerationsAreStoredByTheirExactNames) {
  EXPECT_EQ(encode(DataSharingMode::BuildData), "\"build_data\"");
  EXPECT_EQ(encode(CodeIntegrityMode::Automatic), "\"automatic\"");
  EXPECT_EQ(encode(TimePeriod::LastSixHours), "\"LastSixHours\"");
  EXPECT_EQ(decode<Theme>("\"Dark\""), Theme::Dark);
  EXPECT_EQ(decode<Theme>("\"dark\""), std::nullopt);
  // A name may also come as an object with that name as its only key and null as its value. Any
  // other value, such as 1, is refused.
  EXPECT_EQ(decode<Theme>("{\"Dark\": null}"), Theme::Dark);
  EXPECT_EQ(decode<DivisionFilter>("{\"SoloOnly\":null}"), DivisionFilter::SoloOnly);
  EXPECT_EQ(decode<Theme>("{\"Dark\": 1}"), std::nullopt);
  EXPECT_EQ(decode<WinRateMode>("{\"Ship\":null}"), WinRateMode::Ship);
  EXPECT_EQ(decode<WinRateMode>("\"Sheep\""), std::nullopt);

  EXPECT_EQ(encode(SortedBy{SortedBy::Field::Name, SortOrder::Asc}), "{\"Name\":\"Asc\"}");
  EXPECT_EQ(encode(ClanSortedBy{ClanSortedBy::Field::LastSeen, SortOrder::Desc}), "{\"LastSeen\":\"Desc\"}");
  EXPECT_EQ(encode(SortedBy{}), "{\"TimesEncounteredInTimeRange\":\"Desc\"}");
  EXPECT_EQ(decode<ClanSortedBy>("{\"Members\":\"Asc\"}"),
            (ClanSortedBy{ClanSortedBy::Field::Members, SortOrder::Asc}));
  EXPECT_EQ(decode<SortedBy>("{\"Name\":\"Up\"}"), std::nullopt);

  // Here the direction is the key and the column the value, the reverse of SortedBy above.
  EXPECT_EQ(encode(ReplaySort{}), "{\"Asc\":\"ShipClass\"}");
  EXPECT_EQ(decode<ReplaySort>("{\"Desc\": \"ActualDamage\"}"),
            (ReplaySort{SortOrder::Desc, ReplaySortColumn::ActualDamage}));
  // Exactly one known direction with one known column is accepted; a bare name, an unknown word or
  // two keys are not.
  for (const char* bad : {"\"Asc\"", "{\"Up\":\"Name\"}", "{\"Asc\":\"Nope\"}", "{\"Asc\":\"Name\",\"Desc\":\"Name\"}"})
    EXPECT_EQ(decode<ReplaySort>(bad), std::nullopt) << bad;
}

TEST(SettingForms, SetsRecordsAndWindowGeometry) {
  // Duplicates fold on reading, and since std::set is ordered, writing gives the same text
  // whatever the order of insertion.
  EXPECT_EQ(decode<std::set<std::string>>("[\"b\", \"a\", \"a\"]"), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(encode(std::set<std::string>{"b", "a"}), "[\"a\",\"b\"]");
  EXPECT_EQ(encode(std::set<std::string>{}), "[]");

  // Pins the order of the fields as well as the defaults.
  EXPECT_EQ(encode(ReplaySettings{}),
            "{\"show_entity_id\":false,\"show_observed_damage\":false,\"show_raw_xp\":false,\"show_heals\":true,"
            "\"show_received_damage\":true,\"show_distance_traveled\":true,\"auto_export_data\":false,"
            "\"auto_export_path\":\"\",\"auto_export_format\":\"Json\",\"grouping\":\"Date\",\"listing_collapsed\":"
            "false,\"enable_replay_previews\":true,\"discord_webhook_url\":\"\",\"discord_auto_post\":false,"
            "\"discord_render_dir\":\"\",\"discord_video_speed\":20,\"discord_clan_only\":true,"
            "\"clan_upload_enabled\":true,\"clan_upload_code\":\"\"}");
  // 4294967296 is 2^32, one more than 32 unsigned bits can hold; it is refused rather than wrapped
  // to 0.
  EXPECT_EQ(decode<ReplaySettings>("{\"discord_video_speed\": 4294967296}"), std::nullopt);
  ReplaySettings ungrouped;
  ungrouped.grouping = ReplayGrouping::None;
  // None is a grouping like the others and is written as a name, not as null.
  EXPECT_NE(encode(ungrouped).find("\"grouping\":\"None\""), std::string::npos);
  EXPECT_EQ(decode<ReplaySettings>(encode(ungrouped)), ungrouped);
  EXPECT_EQ(encode(SearchSettings{}),
            "{\"query\":\"\",\"saved\":[],\"history\":[],\"columns\":[\"Date\",\"Map\",\"Mode\",\"Ship\",\"Outcome\","
            "\"Damage\",\"Kills\",\"Pr\"],\"sort\":[\"Date\",\"Descending\"],\"op_prefs\":{}}");
  SearchSettings search;
  search.query = "ship = \"Yamato\"";
  search.saved = {{"mine", "self"}};
  search.sort_descending = false;
  search.op_prefs = {{"damage", "ge"}};
  EXPECT_EQ(decode<SearchSettings>(encode(search)), search);

  // JSON has no NaN or infinity. One such number turns its whole pair into null, so the 5.0 beside
  // NAN is dropped too.
  WindowSizes sizes{{WindowKind::Main, {std::array{1280.0f, 720.0f}, std::array{10.0f, 20.0f}, false, true}},
                    {WindowKind::ArmorViewer, {std::array{NAN, 5.0f}, std::array{1.0f, INFINITY}, true, false}}};
  const auto text = encode(sizes);
  EXPECT_EQ(
      text,
      "{\"Main\":{\"inner_size_points\":[1280.0,720.0],\"outer_position_pixels\":[10.0,20.0],\"fullscreen\":false,"
      "\"maximized\":true},\"ArmorViewer\":{\"inner_size_points\":null,\"outer_position_pixels\":null,"
      "\"fullscreen\":true,\"maximized\":false}}");
  auto back = decode<WindowSizes>(text);
  ASSERT_TRUE(back);  // a non-finite geometry never makes the whole map unreadable
  EXPECT_EQ(back->at(WindowKind::Main), sizes.at(WindowKind::Main));
  EXPECT_EQ(back->at(WindowKind::ArmorViewer).inner_size_points, std::nullopt);
  EXPECT_EQ(decode<WindowSizes>("{\"Settings\":{\"fullscreen\":false,\"maximized\":false}}"), std::nullopt);
  EXPECT_EQ(decode<WindowSizes>("{\"Main\":{\"inner_size_points\":[null,1]}}"), std::nullopt);
}

TEST(SettingForms, PlainTokenErrorsNeverQuoteTheStoredText) {
  // The inputs fail in different ways, as a cut-off object, an object with one lone field and a
  // bare string, so more than one error path is covered.
  for (const char* bad : {"{\"username\":\"SECRET-1\"", "{\"oauth_token\":\"SECRET-1\"}", "\"SECRET-1\""}) {
    auto r = SettingJson<std::optional<Token>>::decode(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().find("SECRET"), std::string::npos) << r.error();
  }
}

// A sealed text is bound to its key and to the name of the place it is stored under; both must
// match on opening.
TEST(Credentials, SealAndOpenOnlyUnderTheSameKeyAndPlace) {
  auto key = CredentialProtector::from_key({1});
  auto other = CredentialProtector::from_key({2});
  auto sealed = key.seal("SECRET-TOKEN-123", "twitch_token");
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(sealed->starts_with("qhp1:"));
  EXPECT_EQ(sealed->find("SECRET"), std::string::npos);
  EXPECT_NE(*sealed, key.seal("SECRET-TOKEN-123", "twitch_token").value());  // fresh nonce each time
  EXPECT_EQ(key.open(*sealed, "twitch_token"), "SECRET-TOKEN-123");

  EXPECT_EQ(other.open(*sealed, "twitch_token").error(), CredentialFailure::NotForThisUser);
  // The key is right but the place differs, so a value copied from one setting to another does not
  // open.
  EXPECT_EQ(key.open(*sealed, "replay_settings.clan_upload_code").error(), CredentialFailure::NotForThisUser);
  std::string tampered = *sealed;
  // Swaps one character for another that is certain to differ. The text can still be decoded, so
  // the failure comes from the check on its content and not from its form.
  tampered[tampered.size() - 6] = tampered[tampered.size() - 6] == 'A' ? 'B' : 'A';
  EXPECT_EQ(key.open(tampered, "twitch_token").error(), CredentialFailure::NotForThisUser);
  // The prefix is right but the rest cannot be decoded; the next text lacks the prefix altogether.
  // Both count as malformed, whatever the key.
  EXPECT_EQ(key.open("qhp1:!!", "twitch_token").error(), CredentialFailure::Malformed);
  EXPECT_EQ(key.open("plain", "twitch_token").error(), CredentialFailure::Malformed);
}

}  // namespace
