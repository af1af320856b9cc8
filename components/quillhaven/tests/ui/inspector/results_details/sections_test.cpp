// The ship build, performance and fire chance sections: which parts show in which order, their texts, and
// the fire chance summary's copy on click.
#include "fixtures.hpp"

#include "quillhaven/task/replay_parser/registry_session.hpp"

#include "../../../support/headless_imgui.hpp"
#include "../../../task/replay_parser/sample_build.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quillhaven::ui::inspector::results_details {
namespace {

using namespace testing;
using krev_replay_insights::player_build::AbilityEntry;
using krev_replay_insights::player_build::BuildEntry;
using krev_replay_insights::player_build::PlayerBuildDisplay;
using krev_replay_insights::fire_chance::FireChanceAnalysis;
using Lines = std::vector<std::string>;

// The expected strings below are partly written out in English, and the current locale is shared
// by the whole process. Setting it before each test keeps an earlier test's language from leaking
// in.
class DetailSections : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }
};

// ---- Ship build

TEST_F(DetailSections, ShipBuildPartsInOrder) {
  krev_replay_insights::battle_report::ConsumableUsage usage{"Repair Party", "", "PCY010", 4, 1};
  // One row and the blocks it should give. In the expected lists, entries in brackets are the
  // markers that texts() returns for blocks without plain text, and "---" stands for a divider.
  // The name is printed when a case fails.
  struct Case {
    const char* name;
    PlayerRow row;
    Lines expected;
  };
  std::vector<Case> cases;
  {
    // The used consumables belong to the row and not to the build, so they show even when no build
    // is known. The parts that need a build are left out altogether.
    PlayerRow r = row(1, "a", 2);
    r.consumables = {usage};
    cases.push_back({"no build, consumables used", r, {"---", t("ui.replay.sections.consumables"), "[consumables]"}});
  }
  {
    PlayerRow r = row(1, "a", 2);
    // The warning comes first and has no divider before it.
    r.skill_warning_text = "Too few skills";
    cases.push_back({"no build, nothing used", r, {"Too few skills"}});
  }
  {
    PlayerRow r = row(1, "a", 1);
    PlayerBuildDisplay build;
    // The second entry has no name and gives no line. Missing signals leave no trace either, while
    // missing modules are reported with a line of their own.
    build.loadout = {BuildEntry{"PAUA001", "Main battery", "Guns"}, BuildEntry{"PAUB001", std::nullopt, std::nullopt}};
    // An existing but empty list gives the skills heading and then the "none" text. The last case,
    // with no list at all, gives the "none" text alone.
    build.captain_skills.emplace();  // a list without groups
    r.build = build;
    cases.push_back(
        {"bare build",
         r,
         {"---", t("ui.replay.sections.modules_none"), "---", t("ui.replay.sections.loadout"), "Main battery", "---",
          t("ui.replay.sections.captain_skills"), t("ui.replay.sections.captain_skills_none")}});
  }
  {
    PlayerRow r = row(1, "a", 0);
    r.skill_warning_text = "warning";
    PlayerBuildDisplay build;
    build.modernization_slots = {BuildEntry{"PCM001", "Mod", std::nullopt}, std::nullopt};
    build.signals = {BuildEntry{"PCEF001", "Flag", ""}};
    // One group is enough for the skills grid to appear, even though the group has no entries.
    build.captain_skills = dovuzeruro::game_params::SkillTree{dovuzeruro::game_params::SkillTreeGroup{1, {}}};
    // With no recorded uses, the abilities of the build are listed by name. The one without a name
    // is skipped, so only "Repair Party" is expected.
    build.abilities = {AbilityEntry{"PCY010", "Repair Party"}, AbilityEntry{"PCY011", std::nullopt}};
    r.build = build;
    cases.push_back(
        {"full build, no uses",
         r,
         {"warning", "---", t("ui.replay.sections.modules"), "[modules]", "---", t("ui.replay.sections.signals"),
          "[signals]", "---", t("ui.replay.sections.loadout_none"), "---", t("ui.replay.sections.captain_skills"),
          "[skills]", "---", t("ui.replay.sections.consumables"), "Repair Party"}});
    // The earlier case holds its own copy of the row, so adding uses here changes only the next
    // case. Recorded uses replace the list of ability names.
    r.consumables = {usage};
    cases.push_back(
        {"full build with uses",
         r,
         {"warning", "---", t("ui.replay.sections.modules"), "[modules]", "---", t("ui.replay.sections.signals"),
          "[signals]", "---", t("ui.replay.sections.loadout_none"), "---", t("ui.replay.sections.captain_skills"),
          "[skills]", "---", t("ui.replay.sections.consumables"), "[consumables]"}});
  }
  {
    // An empty build is not the same as no build: modules, loadout and skills each still get a
    // divider and a "none" line. Consumables have no such line and disappear.
    PlayerRow r = row(1, "a", 0);
    r.build = PlayerBuildDisplay{};
    cases.push_back({"no skills list, no consumables at all",
                     r,
                     {"---", t("ui.replay.sections.modules_none"), "---", t("ui.replay.sections.loadout_none"), "---",
                      t("ui.replay.sections.captain_skills_none")}});
  }
  for (const Case& c : cases) EXPECT_EQ(texts(ship_build_blocks(c.row)), c.expected) << c.name;
}

TEST_F(DetailSections, LoadoutEntryCarriesItsDescriptionAsHover) {
  PlayerRow r = row(1, "a", 0);
  PlayerBuildDisplay build;
  build.loadout = {BuildEntry{"PAUA001", "Main battery", "Guns"}, BuildEntry{"PAUA002", "Hull", std::nullopt}};
  r.build = build;
  const auto blocks = ship_build_blocks(r);
  // The blocks are searched by text because dividers and headings share the list. Both iterators
  // are checked against the end before they are dereferenced.
  const auto guns = std::find_if(blocks.begin(), blocks.end(), [](const Block& b) { return b.text == "Main battery"; });
  const auto hull = std::find_if(blocks.begin(), blocks.end(), [](const Block& b) { return b.text == "Hull"; });
  ASSERT_NE(guns, blocks.end());
  ASSERT_NE(hull, blocks.end());
  EXPECT_EQ(guns->hover, "Guns");
  // An entry without a description has an empty hover text, and its line is still there.
  EXPECT_EQ(hull->hover, "");
}

// The sample battle's recording player: its build has loadout entries without names, no modules, no skills,
// and three consumables named by the game's catalogue, whose icons come from the sample installation's files
// once the section is drawn, into the build's cache.
TEST_F(DetailSections, SamplePlayerBuildLoadsItsIconsOnce) {
  const task::replay_parser::RegistryReportSession session(task::replay_parser::testing::sample_registry(), nullptr,
                                                           false);
  auto replay = task::replay_parser::testing::open_sample(0);
  ASSERT_TRUE(
      task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(), session));
  const auto& report = *replay->display_report;
  const PlayerRow& self = report.player_rows.front();
  EXPECT_EQ(texts(ship_build_blocks(self)),
            (Lines{"---", t("ui.replay.sections.modules_none"), "---", t("ui.replay.sections.loadout"), "---",
                   t("ui.replay.sections.captain_skills_none"), "---", t("ui.replay.sections.consumables"),
                   "[consumables]"}));
  ASSERT_EQ(self.consumables.size(), 3U);
  // The check is on membership only: three consumables are expected, and each title must be one of
  // these five, whichever the sample ship carries.
  const std::set<std::string> catalogue_names = {"Damage Control Party", "Repair Party", "Smoke Generator",
                                                 "Hydroacoustic Search", "Surveillance Radar"};
  for (const auto& usage : self.consumables) {
    EXPECT_TRUE(catalogue_names.contains(usage.title)) << usage.ability_name << " is titled " << usage.title;
    EXPECT_FALSE(usage.description.empty()) << usage.ability_name;
  }
  ASSERT_TRUE(report.build_data);
  // Reads the cache as it is now, one pointer per consumable in the row's order, with null where
  // no icon has been loaded. The shared lock covers the lookups and ends when the lambda returns,
  // so it is not held while the section is drawn.
  const auto cached = [&] {
    std::vector<data::game_data::SharedIconFile> icons;
    std::shared_lock lock(report.build_data->lock);
    for (const auto& usage : self.consumables) {
      const auto& cache = report.build_data->data.consumable_icons;
      const auto it = cache.find(usage.ability_name);
      icons.push_back(it == cache.end() ? nullptr : it->second);
    }
    return icons;
  };
  // Parsing the replay loads no icons, so before the first frame all three pointers are null.
  EXPECT_EQ(cached(), std::vector<data::game_data::SharedIconFile>(3));
  qh_test::HeadlessImGui gui;
  std::set<std::string> drawn;
  DetailPorts ports;
  // Stands in for the texture upload: it records which files the section asks for and answers that
  // there is no texture. No graphics context is needed, and the section has to cope with a missing
  // texture.
  ports.textures = [&](const data::game_data::IconFile& file) -> std::optional<ImTextureID> {
    drawn.insert(file.path);
    EXPECT_FALSE(file.bytes.empty());
    return std::nullopt;
  };
  gui.frame([&] { qh_test::in_plain_window([&] { ship_build_section(self, report, ports); }); });
  const auto icons = cached();
  // Each icon must be in the cache under its ability name, come from the path built from that
  // name, and have been offered to the texture port during the frame.
  for (std::size_t i = 0; i < icons.size(); ++i) {
    ASSERT_TRUE(icons[i]) << "no icon for " << self.consumables[i].ability_name;
    EXPECT_EQ(icons[i]->path, "gui/consumables/consumable_" + self.consumables[i].ability_name + ".png");
    EXPECT_TRUE(drawn.contains(icons[i]->path));
  }
  gui.frame([&] { qh_test::in_plain_window([&] { ship_build_section(self, report, ports); }); });
  // This compares pointers, not contents. A second load of the same file would give an equal path
  // at another address and fail here.
  EXPECT_EQ(cached(), icons) << "the second frame finds the same files in the cache";
}

// ---- Performance

TEST_F(DetailSections, RibbonOrderPutsBulgeAfterMainCaliber) {
  PlayerRow r = row(1, "a", 0);
  // The keys are inserted out of order on purpose. The result is alphabetical except for the bulge
  // ribbon, which moves to directly after main caliber.
  for (const char* key : {"RIBBON_SECONDARY_CALIBER", "RIBBON_MAIN_CALIBER", "RIBBON_BULGE", "RIBBON_CITADEL"}) {
    r.ribbons.emplace(key, ribbon(key, key, 1));
  }
  // Captures the row by reference and asks for the order again on each call, so the call after the
  // erase sees the smaller set.
  const auto keys = [&] {
    Lines out;
    for (const auto* ribbon : ribbon_order(r)) out.push_back(ribbon->key);
    return out;
  };
  EXPECT_EQ(keys(), (Lines{"RIBBON_CITADEL", "RIBBON_MAIN_CALIBER", "RIBBON_BULGE", "RIBBON_SECONDARY_CALIBER"}));
  // Without main caliber there is nothing to follow, and the bulge ribbon falls back to its
  // alphabetical place, before citadel.
  r.ribbons.erase("RIBBON_MAIN_CALIBER");
  EXPECT_EQ(keys(), (Lines{"RIBBON_BULGE", "RIBBON_CITADEL", "RIBBON_SECONDARY_CALIBER"}));
}

TEST_F(DetailSections, CountsInAchievementAndRibbonLabels) {
  krev_replay_insights::battle_report::AchievementEntry once{"FIRST_BLOOD", "First Blood", "First kill", "FIRST_BLOOD",
                                                             1};
  auto twice = once;
  twice.count = 2;
  // An achievement shows its count only when it was earned more than once, while a ribbon shows it
  // even for one.
  EXPECT_EQ(achievement_label(once), "First Blood");
  EXPECT_EQ(achievement_label(twice), "First Blood (2x)");
  EXPECT_EQ(ribbon_label(ribbon("RIBBON_FRAG", "Destroyed", 1)), "Destroyed (1x)");
  EXPECT_EQ(ribbon_label(ribbon("RIBBON_FRAG", "", 3)), "RIBBON_FRAG (3x)");  // no game text: the key
}

TEST_F(DetailSections, PerformancePartsAndWithheldDamageEvents) {
  PlayerRow empty = row(1, "a", 0);
  EXPECT_TRUE(performance_blocks(empty, false).empty());
  // A default analysis with no hits at all is enough for the fire chance block to appear. What
  // counts is that the pointer is set.
  empty.fire_chance = std::make_shared<const FireChanceAnalysis>();
  EXPECT_EQ(texts(performance_blocks(empty, false)), Lines{"[fire chance]"});

  PlayerRow r = row(2, "b", 2);
  r.achievements = {{"KRAKEN", "Kraken", "Five kills", "KRAKEN", 2}};
  r.ribbons.emplace("RIBBON_FRAG", ribbon("RIBBON_FRAG", "Destroyed", 1));
  // Only floods is set, so it is the only event line; fires and crits are unset and give none.
  r.floods = 2;
  EXPECT_EQ(
      texts(performance_blocks(r, false)),
      (Lines{t("ui.replay.sections.achievements"), "Kraken (2x)", "---", t("ui.replay.sections.ribbons"),
             "Destroyed (1x)", "---", t("ui.replay.sections.damage_events"), t("ui.replay.column.floods") + ": 2"}));
  // Another player's test ship: the events are withheld, achievements and ribbons still show.
  EXPECT_EQ(texts(performance_blocks(r, true)),
            (Lines{t("ui.replay.sections.achievements"), "Kraken (2x)", "---", t("ui.replay.sections.ribbons"),
                   "Destroyed (1x)", "---", t("ui.replay.sections.damage_events"), t("ui.replay.nda")}));
  r.fires = 3;
  // Zero is a known count and gives a line, unlike an unset one.
  r.crits = 0;
  const auto lines = texts(performance_blocks(r, false));
  // Only the last three lines are compared, which fixes the order as fires, floods, crits whatever
  // comes before them.
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
            (Lines{t("ui.replay.column.fires") + ": 3", t("ui.replay.column.floods") + ": 2",
                   t("ui.replay.column.crits") + ": 0"}));
}

// ---- Fire chance

TEST_F(DetailSections, FireChanceSummary) {
  FireChanceAnalysis analysis;
  // With no eligible hits the summary carries a message instead of figures, and the text about
  // target ships stays empty.
  FireSummary summary = fire_chance_summary_model(analysis);
  EXPECT_EQ(summary.no_eligible_hits, t("ui.replay.sections.fire_chance_no_eligible_hits"));
  EXPECT_TRUE(summary.target_ships.empty());

  analysis.eligible_hits = 6;
  analysis.fires = 2;
  // The targets add up to the totals, 4 + 2 = 6 hits and 1 + 1 = 2 fires. C took no eligible hit,
  // so the summary speaks of 2 target ships although the list has three.
  analysis.targets = {target("A", 4, 1), target("B", 2, 1), target("C", 0, 0)};
  summary = fire_chance_summary_model(analysis);
  EXPECT_FALSE(summary.no_eligible_hits);
  // Only the end of the text is checked; what stands before the counts is left open.
  EXPECT_TRUE(summary.fire_count.ends_with("2 fires / 6 hits that could have started one")) << summary.fire_count;
  EXPECT_FALSE(summary.expected);
  EXPECT_EQ(summary.target_ships, "across 2 target ships");
  // The expected part is absent until the analysis has a value, which is then rounded to one
  // decimal: 2.34 becomes 2.3.
  analysis.expected_fires = 2.34F;
  EXPECT_EQ(fire_chance_summary_model(analysis).expected, "expected 2.3 fires");
}

TEST_F(DetailSections, FireChancePerShipGrid) {
  FireChanceAnalysis analysis;
  // Ships are ordered by eligible hits, highest first: High (6), Low (3), Tie (3), None (0).
  // "None" stands before "Tie" in the input, so an order by fires, where both have 0, would give a
  // different result.
  analysis.targets = {target("Low", 3, 1), target("None", 0, 0), target("High", 6, 2, 0.75F), target("Tie", 3, 0)};
  analysis.he_hits = 14;  // two more than the targets have
  const auto rows = fire_chance_per_ship_model(
      analysis, [](std::string_view name, std::string_view) { return "ship " + std::string(name); });
  const std::string none = t("ui.replay.sections.fire_chance_no_eligible_hits");
  // High, Low and Tie take two rows each, None takes one, and the hits without a ship take the
  // last: 6 + 1 + 1 = 8.
  ASSERT_EQ(rows.size(), 8u);
  // The percentages are shares of the eligible hits: 2 / 6 gives 33.3%, and 0.75 / 6 gives 12.5%.
  // The name has passed through the callback given above.
  EXPECT_EQ(rows[0].cells, (std::array<std::string, 3>{"ship High", "33.3%", "expected 12.5%"}));
  EXPECT_TRUE(rows[1].cells[1].ends_with("2 fires / 6 hits that could have started one"));
  EXPECT_EQ(rows[2].cells, (std::array<std::string, 3>{"ship Low", "33.3%", ""}));  // no expected fires
  EXPECT_EQ(rows[4].cells, (std::array<std::string, 3>{"ship Tie", "0.0%", ""}));   // ties keep analysis order
  EXPECT_EQ(rows[6].cells, (std::array<std::string, 3>{"ship None", none, ""}));    // and no second row
  EXPECT_TRUE(rows[6].weak[1]);
  // The targets account for 3 + 0 + 6 + 3 = 12 of the 14 HE hits, which leaves 2.
  EXPECT_EQ(rows[7].cells[0], "2 HE hits not attributable to a target ship");
  EXPECT_EQ(percent_one_decimal(1.0F, 3.0F), "33.3%");
}

TEST_F(DetailSections, FireChanceBreakdownParts) {
  FireChanceAnalysis analysis;
  analysis.shells_fired = 10;
  analysis.he_hits = 4;
  analysis.eligible_hits = 3;
  FireBreakdown breakdown = fire_chance_breakdown_model(analysis);
  // The formula text is missing as long as the analysis does not mark the formula as known, and
  // the ribbon part is empty while there are no ribbons or fires.
  EXPECT_FALSE(breakdown.formula);
  EXPECT_TRUE(breakdown.ribbons.empty());
  ASSERT_GE(breakdown.tally.size(), 3u);
  // A breakdown row is a label, an indent level and a count. Eligible hits sit one level below the
  // shells fired.
  EXPECT_EQ(breakdown.tally[0], (BreakdownRow{"HE shells fired", 0, 10}));
  EXPECT_EQ(breakdown.tally[2], (BreakdownRow{"could have started a fire", 1, 3}));

  analysis.formula_known = true;
  analysis.base_burn_prob = 0.1F;
  // The numbers are consistent: 2 ribbons are 1 attributed fire plus 1 unattributed, and the
  // single reason accounts for the latter.
  analysis.set_fire_ribbons = 2;
  analysis.fires = 1;
  analysis.unattributed_fires = 1;
  analysis.unattributed_reasons = {{krev_replay_insights::fire_chance::UnattributedFireReason::NoHitInWindow, 1}};
  breakdown = fire_chance_breakdown_model(analysis);
  ASSERT_TRUE(breakdown.formula);
  EXPECT_TRUE(breakdown.formula->starts_with("Attacker fire chance formula\n"));
  ASSERT_EQ(breakdown.ribbons.size(), 4u);
  EXPECT_EQ(breakdown.ribbons[3].level, 2u);
}

// Withheld: the title and "NDA" only. The per-ship header shows only when the analysis has targets.
TEST_F(DetailSections, FireChanceSectionParts) {
  qh_test::HeadlessImGui gui;
  const BattleDisplayReport report;
  const DetailPorts ports;
  FireChanceAnalysis analysis;
  analysis.eligible_hits = 3;
  analysis.fires = 1;
  // The height of one text line with its spacing. It can only be measured inside a frame, where
  // font and style are in effect, so the lambda below fills it and the checks read it afterwards.
  float line = 0;
  // Measures how far the section moves the cursor down. The analysis is captured by reference, so
  // a change to it between calls affects the next measurement.
  const auto height = [&](bool nda) {
    float grown = 0;
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        line = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
        const float before = ImGui::GetCursorPosY();
        fire_chance_section(report, analysis, nda, ports);
        grown = ImGui::GetCursorPosY() - before;
      });
    });
    return grown;
  };
  const float withheld = height(true);
  // Equality, not a lower bound: any extra line or divider in the withheld section would fail
  // here.
  EXPECT_FLOAT_EQ(withheld, 2 * line);
  const float without_targets = height(false);
  // The targets are the only change between the two measurements, so the growth comes from the
  // per-ship header.
  analysis.targets = {target("A", 3, 1)};
  const float with_targets = height(false);
  EXPECT_GT(without_targets, 3 * line);  // title, two summary lines and the breakdown header
  EXPECT_GT(with_targets, without_targets);
}

// Clicking the summary copies the whole section once and tells the user; nothing is copied while withheld.
TEST_F(DetailSections, FireChanceSummaryCopiesOnClick) {
  qh_test::HeadlessImGui gui;
  quillhaven_i18n::set_current_locale("en");
  BattleDisplayReport report;
  FireChanceAnalysis analysis;
  analysis.eligible_hits = 3;
  analysis.fires = 1;
  analysis.shells_fired = 5;
  analysis.targets = {target("A", 3, 1)};
  std::vector<std::string> copied, notices;
  DetailPorts ports;
  ports.copy_text = [&](std::string_view text) { copied.emplace_back(text); };
  ports.notify = [&](std::string text) { notices.push_back(std::move(text)); };
  // The withheld pass has to run first, because both passes add to the same list and the first
  // expects it to be empty.
  for (const bool nda : {true, false}) {
    const auto draw = [&] { qh_test::in_plain_window([&] { fire_chance_section(report, analysis, nda, ports); }); };
    // ImGui finds the hovered window from what earlier frames submitted, so one frame is drawn
    // before the click.
    gui.frame(draw);
    // The point must lie on the summary text below the title. A change to the layout above it can
    // move the text away and make the click miss.
    gui.click(draw, ImVec2(30, 30));
    EXPECT_EQ(copied.size(), nda ? 0u : 1u) << nda;
  }
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_TRUE(copied[0].starts_with("Effective Fire Chance\n")) << copied[0];
  // One notice in total: the withheld click must not announce a copy either.
  EXPECT_EQ(notices, (Lines{t("ui.replay.sections.fire_chance_copied")}));

  // Without a notice port the copy still happens.
  ports.notify = nullptr;
  // The lambda captures the ports by reference and therefore runs with the cleared notice port. An
  // empty std::function throws when called, so the section has to test for it.
  const auto draw = [&] { qh_test::in_plain_window([&] { fire_chance_section(report, analysis, false, ports); }); };
  gui.click(draw, ImVec2(30, 30));
  // One copy from the loop and one from this click.
  EXPECT_EQ(copied.size(), 2u);
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_details
