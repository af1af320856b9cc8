/*
 * Checks the path from a replay's header to the texts of its row in a list. A header is first
 * reduced to a summary, the summary is resolved to labels through a game lookup, and the labels
 * and indexed figures are then turned into a row text and a hover text. The lookup is a fake
 * filled by each test, and the current language is set to English where wording matters. The last
 * test covers the date helpers that shorten a time or make it sortable.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "../support/fake_lookup.hpp"
#include "krev_core/time_zone.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/formatting/translate.hpp"
#include "quillhaven_viewmodel/listing_row/listing_row.hpp"

using namespace quillhaven_viewmodel::listing_row;
namespace gp = dovuzeruro::game_params;
using quillhaven_viewmodel::tr;

namespace {

using qh_test::FakeLookup;

// Expected texts such as "3 kills" hold in English alone, so the language is set for the test and
// put back when the scope ends.
struct EnglishScope {
  EnglishScope() : saved(*quillhaven_i18n::current_locale()) { quillhaven_i18n::set_current_locale("en"); }
  ~EnglishScope() { quillhaven_i18n::set_current_locale(saved); }
  std::string saved;
};

krev_replays::ReplayMeta meta_with(std::vector<krev_replays::VehicleInfoMeta> vehicles) {
  krev_replays::ReplayMeta meta;
  meta.vehicles = std::move(vehicles);
  meta.mapName = "spaces/28_naval_mission";
  meta.scenario = "Domination";
  meta.gameType = "RandomBattle";
  meta.dateTime = "15.03.2023 20:53:48";
  // The parts are separated by commas and the fourth is read as the build, here 7654321.
  meta.clientVersionFromExe = "0,12,3,7654321";
  return meta;
}

}  // namespace

TEST(HeaderSummary, OwnShipBuildAndGameType) {
  // A last field of 0 marks the player's own entry. Two entries have it and the first one wins, so
  // the own ship is 3 and not 4.
  auto meta = meta_with({{"a", 1, 11, 1}, {"b", 2, 12, 2}, {"me", 3, 13, 0}, {"me2", 4, 14, 0}});
  auto summary = replay_header_summary(meta);
  EXPECT_EQ(summary.own_ship_id, (gp::GameParamId{3}));
  EXPECT_EQ(summary.build, 7654321u);
  EXPECT_EQ(summary.game_type, "RandomBattle");
  EXPECT_EQ(summary, replay_header_summary(meta.as_ref()));

  meta = meta_with({{"a", 1, 11, 1}});
  meta.gameType.reset();
  // With dots in place of commas the text yields no build, and neither does a build of 0 further
  // down.
  meta.clientVersionFromExe = "0.12.3.7654321";
  summary = replay_header_summary(meta);
  EXPECT_EQ(summary.own_ship_id, std::nullopt);
  EXPECT_EQ(summary.game_type, "");
  EXPECT_EQ(summary.build, std::nullopt);
  meta.clientVersionFromExe = "0,12,3,0";
  EXPECT_EQ(replay_header_summary(meta).build, std::nullopt);
}

TEST(HeaderSummary, LiveArenaReadsTheLocalStart) {
  // The header's time has no zone and is read as local time. Fixing the zone keeps the expected
  // instant the same on any machine: Berlin is one hour ahead of UTC on this date.
  krev_core::ScopedTimeZone zone(*krev_core::TimeZone::named("Europe/Berlin"));
  auto meta = meta_with({{"a", 1, 11, 1}, {"me", 3, 13, 0}});
  auto live = live_arena_summary(meta);
  ASSERT_TRUE(live);
  EXPECT_EQ(live->started_at, (krev_core::Instant{1678910028, 0}));  // 19:53:48 UTC
  EXPECT_EQ(live->players, (std::vector<LiveRosterEntry>{{"a", {1}, 1}, {"me", {3}, 0}}));
  // Without a readable start time there is no live summary at all, even though the roster is
  // intact.
  meta.dateTime = "";
  EXPECT_EQ(live_arena_summary(meta), std::nullopt);
}

TEST(ListingRow, LabelsFallBackToSpectatorAndRawTexts) {
  EnglishScope english;
  FakeLookup game;
  game.add_ship(3, "PASD001");
  // The ship's text key is built from its index, PASD001, and the map's from its upper-cased path.
  // Scenario and game type have no entry here, so their raw texts come through.
  game.texts = {{"IDS_PASD001", "Farragut"}, {"IDS_SPACES/28_NAVAL_MISSION", "Ocean"}};
  auto summary = replay_header_summary(meta_with({{"me", 3, 13, 0}}));
  EXPECT_EQ(resolve_listing_labels(summary, game),
            (ListingLabels{"Farragut", "Ocean", "Domination", "RandomBattle", "15.03.2023 20:53:48"}));
  // Three different gaps lead to the same label: a ship id the lookup does not know, no own ship,
  // and a known ship whose name has no text.
  summary.own_ship_id = gp::GameParamId{99};
  EXPECT_EQ(listing_ship_name(summary, game), tr("ui.replay.spectator"));
  summary.own_ship_id.reset();
  EXPECT_EQ(listing_ship_name(summary, game), tr("ui.replay.spectator"));
  game.texts.clear();
  summary.own_ship_id = gp::GameParamId{3};
  EXPECT_EQ(listing_ship_name(summary, game), tr("ui.replay.spectator")) << "no catalogue";
}

TEST(ListingRow, SummaryLine) {
  EnglishScope english;
  const ListingLabels labels{"Ship", "Map", "Scen", "Type", "12.03.2025 14:22:05"};
  ListingRowStats stats{84210, 2, {}, true, true};
  // Grouped by date, the row shows the time alone, 14:22. With another grouping or none, the date
  // stays in front. Seconds are dropped in both forms.
  EXPECT_EQ(listing_row_summary(labels, stats, ReplayGrouping::Date, std::nullopt),
            std::string(kDamageGlyph) + " 84,210  " + std::string(kKillsGlyph) + " 2  " + std::string(kClockGlyph) +
                " 14:22");
  EXPECT_EQ(listing_row_summary(labels, stats, ReplayGrouping::Ship, "fr"),
            std::string(kDamageGlyph) + " 84 210  " + std::string(kKillsGlyph) + " 2  " + std::string(kClockGlyph) +
                " 12.03.2025 14:22");
  // A missing figure takes its glyph and spacing with it, so the clock part comes first and no gap
  // remains.
  stats.damage.reset();
  stats.kills.reset();
  EXPECT_EQ(listing_row_parts(labels, stats, std::nullopt, std::nullopt),
            (std::vector<std::string>{std::string(kClockGlyph), " 12.03.2025 14:22"}));
  // The row has damage 1 and 1 kill but is not indexed, so the note replaces both figures.
  ListingRowStats unindexed{1, 1, {}, false, false};
  EXPECT_EQ(listing_row_parts(labels, unindexed, std::nullopt, std::nullopt),
            (std::vector<std::string>{std::string(tr("ui.replay.row_not_indexed")) + "  ", std::string(kClockGlyph),
                                      " 12.03.2025 14:22"}));
  // A text without a blank has no date to cut off, so the whole of it is treated as the time.
  const ListingLabels no_blank{"", "", "", "", "14:22:05"};
  EXPECT_EQ(listing_row_parts(no_blank, stats, ReplayGrouping::Date, std::nullopt).back(), " 14:22");
}

TEST(ListingRow, HoverText) {
  EnglishScope english;
  const ListingLabels labels{"Ship", "Map", "", "Type", "12.03.2025 14:22:05"};
  // Ann has a clan and gets it in brackets, while Bob's empty clan leaves no empty brackets. The
  // empty scenario keeps its line in the head, so the lines below do not move up.
  ListingRowStats stats{1234, 3, {{"Ann", "CLN"}, {"Bob", ""}}, true, false};
  const std::string head = "Ship\nMap\n\nType\n12.03.2025 14:22:05\n";
  EXPECT_EQ(listing_row_details(labels, stats, std::nullopt),
            head + "Division: [CLN] Ann, Bob\n1,234  3 kills  sunk  12.03.2025 14:22:05");
  stats.survived = true;
  EXPECT_EQ(listing_row_details(labels, stats, std::nullopt),
            head + "Division: [CLN] Ann, Bob\n1,234  3 kills  alive  12.03.2025 14:22:05");
  // Unknown figures, an unknown fate and an empty division each drop out completely, and the last
  // line is the date alone.
  stats = {std::nullopt, std::nullopt, {}, true, std::nullopt};
  EXPECT_EQ(listing_row_details(labels, stats, std::nullopt), head + "12.03.2025 14:22:05");
  stats.indexed = false;
  stats.damage = 5;
  EXPECT_EQ(listing_row_details(labels, stats, std::nullopt), head + "not indexed  12.03.2025 14:22:05");
  EXPECT_EQ(listing_row_summary(labels, stats, std::nullopt, std::nullopt),
            "not indexed  " + std::string(kClockGlyph) + " 12.03.2025 14:22");
}

TEST(ListingRow, SummaryLineIsItsPartsJoined) {
  EnglishScope english;
  // The summary and the list of parts must not drift apart, so the joined parts are compared with
  // the summary for extreme, negative, missing and unindexed figures.
  const ListingLabels labels{"Ship", "Map", "Scen", "Type", "12.03.2025 14:22:05"};
  const ListingRowStats cases[] = {
      {84210, 2, {}, true, true},
      {std::nullopt, -3, {}, true, std::nullopt},
      {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min(), {}, true, false},
      {7, 7, {{"Ann", ""}}, false, true},
  };
  for (const auto& stats : cases) {
    for (const auto grouping : {std::optional(ReplayGrouping::Date), std::optional(ReplayGrouping::Ship)}) {
      std::string joined;
      for (const auto& part : listing_row_parts(labels, stats, grouping, "fr")) joined += part;
      EXPECT_EQ(listing_row_summary(labels, stats, grouping, "fr"), joined);
    }
  }
  EXPECT_EQ(listing_row_summary(labels, cases[1], std::nullopt, std::nullopt),
            std::string(kKillsGlyph) + " -3  " + std::string(kClockGlyph) + " 12.03.2025 14:22");
  // Damage is grouped and covers the full unsigned range. Kills are printed as a plain signed
  // number, so the lowest value appears without separators.
  EXPECT_EQ(listing_row_summary(labels, cases[2], std::nullopt, std::nullopt),
            std::string(kDamageGlyph) + " 18,446,744,073,709,551,615  " + std::string(kKillsGlyph) +
                " -9223372036854775808  " + std::string(kClockGlyph) + " 12.03.2025 14:22");
  EXPECT_EQ(listing_row_summary(labels, cases[3], ReplayGrouping::Date, std::nullopt),
            std::string(tr("ui.replay.row_not_indexed")) + "  " + std::string(kClockGlyph) + " 14:22");
}

TEST(ListingRow, HoverTextOfASurvivorAndOfAnUnindexedDivisionRow) {
  EnglishScope english;
  const ListingLabels labels{"Ship", "Map", "Scen", "", "12.03.2025 14:22:05"};
  const std::string head = "Ship\nMap\nScen\n\n12.03.2025 14:22:05\n";
  // Zero kills is a known figure and is shown, unlike the missing damage beside it.
  ListingRowStats stats{std::nullopt, 0, {}, true, true};
  EXPECT_EQ(listing_row_details(labels, stats, "fr"),
            head + quillhaven_viewmodel::tr_with("ui.replay.row_kills", {{"count", "0"}}) + "  " +
                std::string(tr("ui.replay.row_survived")) + "  12.03.2025 14:22:05");
  // The division line does not depend on the index state, so it stays while damage, kills and fate
  // give way to the note.
  stats = {1234567, 1, {{"Ann", "CLN"}}, false, true};
  EXPECT_EQ(listing_row_details(labels, stats, "fr"),
            head + quillhaven_viewmodel::tr_with("ui.replay.row_division", {{"members", "[CLN] Ann"}}) + "\n" +
                std::string(tr("ui.replay.row_not_indexed")) + "  12.03.2025 14:22:05");
  stats.indexed = true;
  stats.survived.reset();
  EXPECT_EQ(listing_row_details(labels, stats, "fr"),
            head + quillhaven_viewmodel::tr_with("ui.replay.row_division", {{"members", "[CLN] Ann"}}) +
                "\n1 234 567  " + quillhaven_viewmodel::tr_with("ui.replay.row_kills", {{"count", "1"}}) +
                "  12.03.2025 14:22:05");
}

TEST(ListingRow, DateForms) {
  // Seconds are removed when the time really has them as two digits. "14:22" must not lose its
  // minutes, and endings such as ":5" or ":0x" leave the text untouched.
  const std::pair<std::string_view, std::string_view> strip_cases[] = {
      {"12.03.2025 14:22:05", "12.03.2025 14:22"},
      {"14:22:05", "14:22"},
      {"14:22", "14:22"},
      {"14:22:5", "14:22:5"},
      {"14:22:0x", "14:22:0x"},
      {"1:22:05", "1:22"},
      {"x4:2:05", "x4:2:05"},
      {"", ""},
      {":05", ":05"},
  };
  for (const auto& [text, expected] : strip_cases) EXPECT_EQ(strip_seconds(text), expected) << text;
  // Day, month and year are turned round so that sorting as text follows time. This needs a blank
  // and exactly three dotted parts before it, so a date without a time, four parts or a date
  // already in year-first form come back unchanged. The parts are not checked for digits: three
  // empty ones before the blank give "--".
  const std::pair<std::string_view, std::string_view> sort_cases[] = {
      {"12.03.2025 14:22:05", "2025-03-12 14:22:05"},
      {"12.03.2025", "12.03.2025"},
      {"2025-03-12 14:22:05", "2025-03-12 14:22:05"},
      {"1.2.3.4 x", "1.2.3.4 x"},
      {"..  x", "--  x"},
  };
  for (const auto& [text, expected] : sort_cases) EXPECT_EQ(sortable_date_text(text), expected) << text;
}
