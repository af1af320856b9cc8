/*
 * Checks how one player's battle result becomes a table row of numbers, grouped texts and
 * tooltips, and how captain skills become a label, a level and a remark. RowFixture feeds
 * hand-made results to build_player_row, so single rules can be tried in isolation, while the
 * sample battles take the full path through parse_and_build_report. Skill labels depend on the
 * current interface language, which is shared by the whole process, so a test that changes it has
 * to set "en" again before it ends.
 */
#include "quillhaven/task/report_rows/row_model.hpp"

#include "../../../task/replay_parser/sample_build.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven/task/report_rows/skill_remarks.hpp"
#include "quillhaven/ui/inspector/results_rows/lookups.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <fmt/format.h>
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

namespace quillhaven::ui::inspector::results_rows {
namespace {

namespace br = krev_replay_insights::battle_report;
using task::replay_parser::testing::sample_build;
using namespace task::report_rows;

// Supplies everything a row needs besides the result itself: an empty battle report, a blank
// player and the sample build. Tests that care about divisions fill in self_division and self_id;
// the others leave both empty.
struct RowFixture {
  krev_battle_world::report::BattleReport report{};
  krev_battle_world::SharedPlayer player =
      std::make_shared<krev_replays::analyzer::ReplayPlayer>(krev_replays::analyzer::PlayerStateData{}, nullptr, 1);
  data::game_data::SharedBuildData build = sample_build();
  std::optional<std::uint32_t> self_division;
  std::optional<std::int64_t> self_id;

  task::report_rows::PlayerRow build_row(const br::PlayerResultRow& result,
                                         const task::report_rows::RowBuildPorts& ports = {}) {
    // The row reads names and icons from the build data, so the shared lock is held for the whole
    // call. A caller must not already hold this lock on the same thread.
    std::shared_lock lock(build->lock);
    return task::report_rows::build_player_row(
        task::report_rows::PlayerRowInput{player, result, self_division, self_id, build, "en-US", report, nullptr},
        ports);
  }
};

br::PlayerResultRow with_results(std::uint32_t relation) {
  br::PlayerResultRow result;
  result.relation = relation;
  // Default results are present, as opposed to no results at all. This is the difference that
  // decides whether a row takes its figures from the server or goes without.
  result.server_results.emplace();
  return result;
}

TEST(PlayerRowModel, BreakdownsKeepTableOrderAndDropZeroAndUnknownKeys) {
  const br::FigureMap damage{{"damage_main_he", 12345}, {"damage_fire", 2000}, {"damage_ram", 0}, {"bogus", 5}};
  // The key table sets the order and the labels. The zero for ramming and the unknown key leave no
  // line, and "HE" is padded to the width of "Fire", the longest label still shown.
  EXPECT_EQ(task::report_rows::breakdown_tooltip(br::kDamageKeys, damage).text, "HE   : 12,345\nFire : 2,000");
  // When every figure is zero the text is empty, with no heading or zero line left over.
  EXPECT_EQ(task::report_rows::breakdown_tooltip(br::kHitsKeys, {{"hits_main_ap", 0}}).text, "");
}

// The rest appears as the Depth Charge line. In the first case 1000 - (500 + 200 + 100) leaves
// 200; in the second the shares add up to 1100, more than the total, so there is no such line. The
// last case guards the sum itself: the largest 64-bit value plus 2 would wrap to 1 and leave a
// false rest of 4.
TEST(PlayerRowModel, PotentialRestIsTheTotalBeyondTheShares) {
  struct Case {
    std::uint64_t total;
    std::array<std::uint64_t, 3> parts;
    std::string text;
  };
  const Case cases[] = {
      {1000, {500, 200, 100}, "Artillery    : 500\nTorpedo      : 200\nPlanes       : 100\nDepth Charge : 200"},
      {1000, {600, 300, 200}, "Artillery : 600\nTorpedo   : 300\nPlanes    : 200"},
      {0, {0, 0, 0}, ""},
      {5, {~0ULL, 2, 0}, "Artillery : 18,446,744,073,709,551,615\nTorpedo   : 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(potential_tooltip(c.total, c.parts).text, c.text) << c.total;
}

TEST(PlayerRowModel, TimeLivedIsMinutesAndTwoDigitSeconds) {
  // Only the seconds are padded: 65 gives "1:05" and 600 gives "10:00". There is no hour part in
  // these cases.
  const std::pair<std::uint64_t, std::string_view> cases[] = {{0, "0:00"}, {5, "0:05"}, {65, "1:05"}, {600, "10:00"}};
  for (const auto& [secs, text] : cases) EXPECT_EQ(task::report_rows::format_time_lived(secs), text);
}

TEST(PlayerRowModel, ResultsGiveGroupedTextsDetailsAndTooltips) {
  RowFixture f;
  auto result = with_results(1);
  auto& r = *result.server_results;
  // Negative on purpose: the sign has to survive the grouping, giving "-1,234".
  r.exp = -1234;
  r.raw_exp = 5678;
  r.damage = 1234567;
  // The same figure is given in two forms: the named field is what damage_details shows, and the
  // keyed map below has the form that breakdown_tooltip takes.
  r.named_damage.damage_main_he = 1234567;
  r.damage_by_type = {{"damage_main_he", 1234567}};
  r.received_damage = 2500;
  r.received_damage_by_type = {{"damage_fire", 2500}};
  r.potential_damage = 1000;
  // Only one share is set, so the other 500 of the 1000 must turn up as Depth Charge in the
  // tooltip.
  r.potential_damage_artillery = 500;
  r.distance = 12.5;
  r.ships_killed = 2;
  result.death_time_secs = 35;  // counted from a fixed offset; the table shows the time lived
  // Differs from the death time so that a mix-up shows: 65 gives "1:05", while 35 would give
  // "0:35".
  result.time_lived_secs = 65;
  result.has_repair_party = true;
  result.repair_party_uses = 3;
  result.division_label = "(A)";

  const task::report_rows::PlayerRow row = f.build_row(result);
  EXPECT_EQ(row.base_xp_text, "-1,234");
  EXPECT_EQ(row.raw_xp_text, "5,678");
  EXPECT_EQ(row.damage_text, "1,234,567");
  ASSERT_TRUE(row.damage_details);
  EXPECT_EQ(row.damage_details->damage_main_he, 1234567U);
  EXPECT_EQ(row.damage_tooltip->text, "HE : 1,234,567");
  // The number stays empty although its text reads "0", so code that needs to know whether hits
  // were recorded has to look at the number and not at the text.
  EXPECT_FALSE(row.hits);
  EXPECT_EQ(row.hits_text, "0");  // no hits value still shows a number
  EXPECT_EQ(row.received_damage_text, "2,500");
  EXPECT_EQ(row.received_tooltip->text, "Fire : 2,500");
  EXPECT_EQ(row.potential_tooltip->text, "Artillery    : 500\nDepth Charge : 500");
  EXPECT_FALSE(row.spotting_damage);  // another player without a spotting value
  EXPECT_EQ(row.time_lived_text, "1:05");
  EXPECT_EQ(row.kills, 2U);
  EXPECT_EQ(row.distance_traveled, 12.5);
  EXPECT_EQ(row.heals, 3U);
  EXPECT_EQ(row.row_prefix_text, "(A)");
  EXPECT_EQ(row.personal_rating_band, task::replay_parser::NO_RATING_BAND);
  EXPECT_FALSE(row.values_hidden);
}

TEST(PlayerRowModel, WithoutResultsOnlyTheRecordingPlayerKeepsItsOwnTallies) {
  RowFixture f;
  br::PlayerResultRow other;
  other.relation = 2;
  // The observed tallies are filled in for an enemy, so the checks below prove that they are left
  // out and not merely missing.
  other.observed_spotting_damage = 700;
  other.observed_potential_damage = 900;
  const task::report_rows::PlayerRow enemy = f.build_row(other);
  // Joined with "or", so a single value that is set makes the check fail.
  EXPECT_FALSE(enemy.base_xp || enemy.damage || enemy.hits_text || enemy.received_damage || enemy.fires ||
               enemy.damage_tooltip || enemy.spotting_damage || enemy.potential_damage || enemy.kills);

  br::PlayerResultRow self = other;
  self.relation = 0;
  std::vector<std::uint8_t> asked;
  task::report_rows::RowBuildPorts ports;
  // Answers with the kind it was asked for, so each tooltip shows which request it came from.
  ports.self_breakdown = [&](std::uint8_t kind) {
    asked.push_back(kind);
    return std::optional<task::report_rows::TooltipText>(
        task::report_rows::TooltipText{"kind " + std::to_string(kind)});
  };
  const task::report_rows::PlayerRow own = f.build_row(self, ports);
  EXPECT_EQ(own.spotting_damage, 700U);
  EXPECT_EQ(own.spotting_tooltip->text, "kind 2");
  EXPECT_EQ(own.potential_damage_text, "900");
  EXPECT_EQ(own.potential_tooltip->text, "kind 3");
  // The shares by weapon are part of the server results, so without those the row has a total and
  // a tooltip but no parts.
  EXPECT_FALSE(own.potential_parts);
  // Each kind is asked for once, 2 for spotting damage and then 3 for potential damage. The enemy
  // row above was built without this port.
  EXPECT_EQ(asked, (std::vector<std::uint8_t>{2, 3}));
}

// The shown relation 3 does not occur in the input. It is derived for an ally whose division
// equals the recorder's; the recorder shares that division too but keeps 0.
TEST(PlayerRowModel, DivisionMateIsAnotherPlayerOfTheRecordersDivision) {
  struct Case {
    std::uint32_t relation;
    std::int64_t account;
    std::optional<std::uint32_t> division;
    std::uint8_t shown;
  };
  const Case cases[] = {
      {0, 1, 7, 0},             // the recording player itself
      {1, 2, 7, 3},             // an ally in the division
      {1, 3, 8, 1},             // an ally in another division
      {1, 4, std::nullopt, 1},  // an ally without one
      {2, 5, std::nullopt, 2},  // an enemy
  };
  RowFixture f;
  f.self_division = 7;
  // Matches the account of the first case, which marks that row as the recorder's own.
  f.self_id = 1;
  for (const Case& c : cases) {
    br::PlayerResultRow result;
    result.relation = c.relation;
    result.account_id = c.account;
    result.division_id = c.division;
    EXPECT_EQ(f.build_row(result).relation, c.shown) << c.account;
  }
  // The ally below still has division 7 and self_id is still set, so only the missing division of
  // the recorder can keep the relation at 1.
  f.self_division.reset();  // no recording player found: nobody is a division mate
  br::PlayerResultRow ally;
  ally.relation = 1;
  ally.account_id = 2;
  ally.division_id = 7;
  EXPECT_EQ(f.build_row(ally).relation, 1);
}

TEST(PlayerRowModel, ShipClassTextIsTranslatedWithTheSpeciesNameAsFallback) {
  RowFixture f;
  br::PlayerResultRow result;
  result.species = dovuzeruro::game_params::Species::Destroyer;
  const task::report_rows::PlayerRow row = f.build_row(result);
  // Taken only after build_row has returned, because build_row locks the same build itself.
  std::shared_lock lock(f.build->lock);
  // Computed by the same lookup and fallback, so the test holds for a build with or without
  // translated texts.
  const auto expected = f.build->data.game_metadata->translate("IDS_Destroyer").value_or("Destroyer");
  EXPECT_EQ(row.ship_class_name, expected);
  // The map is asked first because at() throws for a missing species. A species without an icon is
  // expected to give a null pointer.
  EXPECT_EQ(row.ship_class_icon, f.build->data.ship_icons.contains(*result.species)
                                     ? f.build->data.ship_icons.at(*result.species)
                                     : nullptr);

  // Without a species there is nothing to translate or look up: the name is empty and not some
  // placeholder, and the icon is null.
  br::PlayerResultRow unknown;
  const task::report_rows::PlayerRow bare = f.build_row(unknown);
  EXPECT_EQ(bare.ship_class_name, "");
  EXPECT_EQ(bare.ship_class_icon, nullptr);
}

// The sample battles, built through the application's report session: every row's texts agree with its
// numbers.
TEST(PlayerRowModel, SampleBattlesGiveRowsWhoseTextsMatchTheirNumbers) {
  const task::replay_parser::RegistryReportSession session(task::replay_parser::testing::sample_registry(), nullptr,
                                                           false);
  using quillhaven_viewmodel::format_grouped_integer;
  std::size_t with_damage = 0;
  for (std::size_t i = 0; i < qh_test_paths::sample_replays().size(); ++i) {
    auto replay = task::replay_parser::testing::open_sample(i);
    ASSERT_TRUE(task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(),
                                                            session));
    ASSERT_TRUE(replay->display_report);
    const auto& report = *replay->display_report;
    ASSERT_TRUE(report.icon_cache);
    {
      std::shared_lock lock(report.build_data->lock);
      EXPECT_EQ(report_metadata_provider(report), report.build_data->data.game_metadata);
    }
    // There may be fewer rows than player records, but never more. This bound is also what makes
    // the shared index r valid for both lists in the loop.
    ASSERT_LE(report.player_rows.size(), report.results.players.size());
    std::size_t selves = 0;
    for (std::size_t r = 0; r < report.player_rows.size(); ++r) {
      const task::report_rows::PlayerRow& row = report.player_rows[r];
      // Row r is checked against record r, which relies on the freshly built rows still being in
      // the order of the records. Sorting the rows first would break the pairing.
      const auto& record = report.results.players[r];
      selves += row.relation == 0 ? 1 : 0;
      if (row.relation == 0) {
        // Compares the shared pointers, so the recorder's row has to refer to the same player
        // object as the report does.
        EXPECT_EQ(row.player, report.self_player);
      }
      EXPECT_EQ(row.observed_damage_text, format_grouped_integer(record.observed_damage, "en-US"));
      if (row.damage) {
        ++with_damage;
        EXPECT_EQ(row.damage_text, format_grouped_integer(*row.damage, "en-US"));
        ASSERT_TRUE(row.damage_tooltip);
      }
      // Text and number must be present together or missing together.
      EXPECT_EQ(row.time_lived_text.has_value(), row.time_lived_secs.has_value());
      // Fire chance belongs to the recording player alone. Nothing is asked of the recorder's own
      // row, which may or may not have one.
      if (row.relation != 0) {
        EXPECT_EQ(row.fire_chance, nullptr);
      }
    }
    // At most one and not exactly one, so a battle whose rows lack the recorder would pass here.
    EXPECT_LE(selves, 1U);
  }
  // Without this, battles with no damage values at all would pass the checks in the loop unseen.
  EXPECT_GT(with_damage, 0U) << "the sample battles carry post-battle results";
}

// The recording player's spotting and potential damage hover by weapon group from its own damage statistics,
// as the application's report session builds the rows; nobody else gets one.
TEST(PlayerRowModel, TheRecordingPlayersBreakdownsComeFromItsDamageStatistics) {
  const task::replay_parser::RegistryReportSession session(task::replay_parser::testing::sample_registry(), nullptr,
                                                           false);
  auto replay = task::replay_parser::testing::open_sample(0);
  ASSERT_TRUE(
      task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(), session));
  // Searches again at each call instead of keeping a reference, so that calls after build_report
  // further down see the rebuilt row.
  const auto self_row = [&]() -> const task::report_rows::PlayerRow& {
    const auto& rows = replay->display_report->player_rows;
    const auto found = std::ranges::find(rows, std::int32_t{0}, &task::report_rows::PlayerRow::relation);
    EXPECT_NE(found, rows.end());
    return *found;
  };
  // The sample recorder spotted for 80 with a weapon outside every group.
  ASSERT_TRUE(self_row().spotting_damage);
  EXPECT_EQ(self_row().spotting_tooltip, task::report_rows::TooltipText{"OTHER : 80"});
  for (const auto& row : replay->display_report->player_rows) {
    if (row.relation != 0) {
      EXPECT_FALSE(row.spotting_tooltip) << row.player_name;
    }
  }

  // Without post-battle results the potential damage is the replay's own tally, broken down the same way.
  auto report = std::make_shared<krev_battle_world::report::BattleReport>(*replay->battle_report);
  // Changes a copy of the battle report, and removing the results from it makes the row fall back
  // on the recorder's own tallies.
  report->battle_results.reset();
  using dovuzeruro::rpc::DamageStatCategory;
  using dovuzeruro::rpc::DamageStatWeapon;
  // Torpedoes are added before HE shells, but the tooltip lists HE first: the order follows the
  // weapon groups and not the arrival. The amounts 4000.0 and 12500.0 come out as whole grouped
  // numbers, and the counts 1 and 2 do not appear.
  report->damage_stats.push_back({DamageStatWeapon::TORPEDO, DamageStatCategory::AGRO, 1, 4000.0});
  report->damage_stats.push_back({DamageStatWeapon::MAIN_HE, DamageStatCategory::AGRO, 2, 12500.0});
  {
    // Swapping the report and rebuilding the rows happen under one exclusive lock, so no reader
    // that takes the lock can meet rows that belong to the earlier report.
    std::unique_lock lock(replay->lock);
    replay->battle_report = report;
    replay->build_report(session);
  }
  ASSERT_TRUE(self_row().potential_damage);
  EXPECT_EQ(self_row().potential_tooltip, task::report_rows::TooltipText{"HE   : 12,500\nTORP : 4,000"});
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_rows

namespace quillhaven::ui::inspector::results_rows {
namespace {

using dovuzeruro::game_params::CrewSkillEntry;

// TriggerSpreading is listed twice, yet the expected remarks name each mark just once, as "Dazzle,
// IFA".
const std::vector<CrewSkillEntry> kBothMarked = {{"TriggerSpreading", {}, {}, 0, 3, true},
                                                 {"DetectionAlert", {}, {}, 0, 2, true},
                                                 {"TriggerSpreading", {}, {}, 0, 3, true},
                                                 {"HeFireProbability", {}, {}, 0, 4, true}};
// Holds a name that is no known skill, which must be passed over without a mark or an error.
const std::vector<CrewSkillEntry> kNoneMarked = {{"GmTurn", {}, {}, 0, 1, true}, {"NotASkillName", {}, {}, 7, 1, true}};

TEST(CaptainSkillRemarks, LabelClassAndRemarkOfEachCase) {
  struct Case {
    std::uint64_t points, skills, highest, tier1;
    // Null stands for no list of learned skills at all, which the loop below turns into an empty
    // optional.
    const std::vector<CrewSkillEntry>* learned;
    task::report_rows::CaptainSkillRemarks expected;
  };
  // These glyphs come before all else in the label whenever marked skills are found, even before
  // the glyph of another warning.
  const std::string both = "\xEE\x91\xAA\xEE\xA6\xB8";  // U+E46A U+E9B8
  // The level follows the points: 9 gives 0, 10 and 12 give 1, 13 and 16 give 2, 17 and 21 give 3.
  // Two warnings hold it at 0: six tier-1 skills, even with 21 points, and a highest tier of 2
  // with 10 points. With six tier-1 skills and nothing higher only the first warning is worded.
  // The case with 5 points and a highest tier of 1 gets no warning. Marks alone add a remark but
  // leave the level as it is.
  const Case cases[] = {
      {21, 7, 4, 1, &kBothMarked, {both + "21pts (7 skills)", 3, "Player has Dazzle, IFA"}},
      {21,
       7,
       4,
       6,
       &kBothMarked,
       {both + "\xEE\xA7\x90 21pts (7 skills)", 0,
        "Player is playing tower defense with their skills and has Dazzle, IFA"}},
      {6,
       6,
       1,
       6,
       &kNoneMarked,
       {"\xEE\xA7\x90 6pts (6 skills)", 0, "Player is playing tower defense with their skills"}},
      {5, 3, 1, 1, &kNoneMarked, {"5pts (3 skills)", 0, std::nullopt}},
      {10, 5, 2, 2, &kNoneMarked, {"\xEE\x93\xA0 10pts (5 skills)", 0, "Player has no skills above tier 2"}},
      {10,
       5,
       2,
       2,
       &kBothMarked,
       {both + "\xEE\x93\xA0 10pts (5 skills)", 0, "Player has no skills above tier 2 and has Dazzle, IFA"}},
      {9, 4, 3, 1, nullptr, {"9pts (4 skills)", 0, std::nullopt}},
      {10, 4, 3, 1, nullptr, {"10pts (4 skills)", 1, std::nullopt}},
      {12, 4, 3, 1, nullptr, {"12pts (4 skills)", 1, std::nullopt}},
      {13, 4, 3, 1, nullptr, {"13pts (4 skills)", 2, std::nullopt}},
      {16, 4, 3, 1, nullptr, {"16pts (4 skills)", 2, std::nullopt}},
      {17, 4, 3, 1, nullptr, {"17pts (4 skills)", 3, std::nullopt}},
  };
  for (const Case& c : cases) {
    std::optional<std::span<const CrewSkillEntry>> learned;
    // The span only views the list and copies nothing. The lists are constants at namespace scope,
    // so they outlive it.
    if (c.learned != nullptr) learned = *c.learned;
    EXPECT_EQ(task::report_rows::captain_skill_remarks(c.points, c.skills, c.highest, c.tier1, learned), c.expected)
        << c.points << " points, " << c.tier1 << " tier-1 skills";
  }
  // An IFA alone is named alone.
  const std::vector<CrewSkillEntry> ifa = {{"DetectionAlert", {}, {}, 0, 2, true}};
  EXPECT_EQ(task::report_rows::captain_skill_remarks(14, 5, 4, 1, ifa).remark, "Player has IFA");
}

TEST(CaptainSkillRemarks, LabelSpeaksTheInterfaceLanguage) {
  struct Case {
    const char* locale;
    std::uint64_t points, skills;
    const char* label;
  };
  // Covers the forms of the count: Russian puts the number after the word and needs no plural,
  // while German and English must use the singular for 1. In English "pts" keeps its form even for
  // 1 point.
  const Case cases[] = {
      {"ru", 0, 0, "0 очк. (навыков: 0)"},
      {"de", 3, 1, "3 Pkt. (1 Fertigkeit)"},
      {"fr", 21, 7, "21 pts (7 compétences)"},
      {"en", 1, 1, "1pts (1 skill)"},
  };
  for (const Case& c : cases) {
    quillhaven_i18n::set_current_locale(c.locale);
    EXPECT_EQ(task::report_rows::captain_skill_remarks(c.points, c.skills, 3, 1, std::nullopt).label, c.label)
        << c.locale;
  }
  // Reached even when a label differs, because EXPECT_EQ does not leave the test, so later tests
  // find English again.
  quillhaven_i18n::set_current_locale("en");
}

// The rows the application builds carry the remarks, so the skills cell has its label and colour.
TEST(CaptainSkillRemarks, SampleBattleRowsCarryTheirSkillLabel) {
  const task::replay_parser::RegistryReportSession session(task::replay_parser::testing::sample_registry(), nullptr,
                                                           false);
  std::size_t with_build = 0;
  for (std::size_t i = 0; i < qh_test_paths::sample_replays().size(); ++i) {
    auto replay = task::replay_parser::testing::open_sample(i);
    ASSERT_TRUE(task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(),
                                                            session));
    for (const task::report_rows::PlayerRow& row : replay->display_report->player_rows) {
      // Players whose build was not seen have no skill label to check.
      if (!row.has_build_info) continue;
      ++with_build;
      const auto tail = fmt::format("{}pts ({} skills)", row.skill_points_allocated, row.num_skills);
      // Only the end is compared, since warning glyphs may come before the points.
      EXPECT_TRUE(row.skills_summary_text.ends_with(tail)) << row.player_name << ": " << row.skills_summary_text;
      EXPECT_LE(row.remark_level, 3);
    }
  }
  EXPECT_GT(with_build, 0U) << "the sample battles show some captains";
}

// A change of language makes the skills cell again from the row alone: the new language's words, the same
// colour and hover text, and the first text again on the way back. A row without the cell stays without.
TEST(CaptainSkillRemarks, ARowsSkillLabelIsMadeAgainInTheNewLanguage) {
  const task::replay_parser::RegistryReportSession session(task::replay_parser::testing::sample_registry(), nullptr,
                                                           false);
  auto replay = task::replay_parser::testing::open_sample(0);
  ASSERT_TRUE(task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(),
                                                          session));
  std::size_t seen = 0;
  for (const task::report_rows::PlayerRow& built : replay->display_report->player_rows) {
    if (built.skills_summary_text.empty()) continue;
    ++seen;
    // A copy, because refresh_skill_remarks rewrites the row in place and the built one is needed
    // for comparison.
    task::report_rows::PlayerRow row = built;
    quillhaven_i18n::set_current_locale("fr");
    task::report_rows::refresh_skill_remarks(row);
    // Switched back before any check, so the second refresh below already runs in English.
    quillhaven_i18n::set_current_locale("en");
    // The singular is chosen by hand here, so a captain with one skill is checked as well.
    const std::string skills = row.num_skills == 1 ? "1 compétence" : fmt::format("{} compétences", row.num_skills);
    EXPECT_TRUE(row.skills_summary_text.ends_with(fmt::format("{} pts ({})", row.skill_points_allocated, skills)))
        << row.skills_summary_text;
    // Level and hover text were last set by the French refresh, yet must equal the ones built in
    // English: only the label changes with the language.
    EXPECT_EQ(row.remark_level, built.remark_level);
    EXPECT_EQ(row.skill_warning_text, built.skill_warning_text);
    task::report_rows::refresh_skill_remarks(row);
    // The whole label is compared this time, so any glyphs in front have to come back as well.
    EXPECT_EQ(row.skills_summary_text, built.skills_summary_text);
  }
  EXPECT_GT(seen, 0U);
  // A default row has no build, and refreshing it must not make up a label such as one with 0
  // points.
  task::report_rows::PlayerRow bare;
  task::report_rows::refresh_skill_remarks(bare);
  EXPECT_TRUE(bare.skills_summary_text.empty());
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_rows
