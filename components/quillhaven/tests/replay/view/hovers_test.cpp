// What the map's hovers show: the advantage box over the painted label and its breakdown, the consumable and
// build tooltips, and which roster rows get a build tooltip or popup.
#include "quillhaven/replay/view/advantage_tooltip.hpp"
#include "quillhaven/replay/view/build_tooltips.hpp"
#include "quillhaven/replay/view/roster_hovers.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/headless_imgui.hpp"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <string>

namespace quillhaven::replay::view {
namespace {

namespace mr = krev_minimap_renderer;
using window::DrawCommand;

// Everything `content` draws as text, through ImGui's own text log, inside the plain test window.
std::string frame_text(qh_test::HeadlessImGui& gui, const std::function<void()>& content) {
  // Logging has to start before the content is drawn, and the text has to be copied before
  // LogFinish, which empties ImGui's buffer.
  std::string text;
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      ImGui::LogToBuffer();
      content();
      text = GImGui->LogBuffer.c_str();
      ImGui::LogFinish();
    });
  });
  return text;
}

// ImGui keeps windows in its list after they stop being shown, so only active ones count. The name
// is matched by prefix because ImGui appends its own suffix to tooltip and popup names.
bool window_shown(std::string_view prefix) {
  for (ImGuiWindow* window : GImGui->Windows) {
    if (window->Active && std::string_view(window->Name).starts_with(prefix)) return true;
  }
  return false;
}

// A font with a fixed advance: each character is half its size wide, and a text is as high as the size.
TextExtent fixed_advance(std::string_view text, float size) {
  // Three characters at size 14 are 0.5 * 14 * 3 = 21 wide and 14 high, which lets the expected
  // positions be worked out by hand.
  return {0.5F * size * static_cast<float>(text.size()), size};
}

// The origin is away from zero on both axes, so a box that ignored it would land in the wrong
// place.
MapTransform transform_at(float scale, float columns_width = 768.0F) {
  MapTransform t;
  t.origin = {100, 50};
  t.scale = scale;
  t.columns_width = columns_width;
  return t;
}

TEST(AdvantageHoverBox, MirrorsTheScoreBarLayout) {
  // The level is set to 1 here; the default value used in the last check of this test has no level
  // and gives no box.
  DrawCommand::TeamAdvantage strong{1, {}, std::nullopt};
  DrawCommand::ScoreBar bar;
  bar.left_score = 420;                     // 3 characters: 21 points wide at 14
  bar.right_score = 75;                     // 2 characters: 14 points wide at 14
  const std::string_view level = "Strong";  // 33 points wide at 11

  struct Case {
    const char* what;
    std::optional<DrawCommand::ScoreBar> bar;
    float scale;
    float x;
  };
  // Each variant is a copy with its own leading side, 0 for left and 1 for right, and the shared
  // bar keeps both scores.
  DrawCommand::ScoreBar left = bar;
  left.advantage_side = 0;
  DrawCommand::ScoreBar left_labelled = left;
  left_labelled.left_extra = "1:30";  // 24 points at 12
  DrawCommand::ScoreBar right = bar;
  right.advantage_side = 1;
  right.right_extra = "2:05";
  // Left with its label: 100 + 8 + 21 + 4 + 24 + 6 = 163. Right: 868 - 8 - 14 - 28 - 33 - 6 = 779,
  // counted back from the right edge. At half scale only the distances shrink and the origin does
  // not: 100 + 31.5 = 131.5.
  const Case cases[] = {
      {"leading left without labels", left, 1.0F, 100 + 8 + 21 + 6},
      {"leading left after its label", left_labelled, 1.0F, 100 + 8 + 21 + 4 + 24 + 6},
      {"leading right, left of the right block", right, 1.0F, 100 + 768 - 8 - 14 - (4 + 24) - 33 - 6},
      {"no score bar: left of the centre line", std::nullopt, 1.0F, 100 + 384 - 33 - 6},
      {"half scale halves every width", left_labelled, 0.5F, 100 + 0.5F * (8 + 21 + 4 + 24 + 6)},
  };
  for (const Case& c : cases) {
    // A case without a score bar passes null, which makes the box sit beside the centre line.
    const auto box =
        advantage_hover_box(c.bar ? &*c.bar : nullptr, strong, level, transform_at(c.scale), fixed_advance);
    ASSERT_TRUE(box) << c.what;
    EXPECT_FLOAT_EQ(box->min.x, c.x) << c.what;
    EXPECT_FLOAT_EQ(box->width(), 33.0F * c.scale) << c.what;
    EXPECT_FLOAT_EQ(box->height(), 11.0F * c.scale) << c.what;
    // The label is centred in a bar 32 high: 50 + (32 - 11) / 2 = 60.5 at full scale and 50 + (16
    // - 5.5) / 2 = 55.25 at half scale.
    EXPECT_FLOAT_EQ(box->min.y, 50 + (32 * c.scale - 11 * c.scale) / 2) << c.what;
  }
  // The centre follows the width of the columns: half of 1328 is 664, so the box ends at 100 + 664
  // - 6 = 758.
  const auto wide = advantage_hover_box(nullptr, strong, level, transform_at(1.0F, 1328.0F), fixed_advance);
  EXPECT_FLOAT_EQ(wide->max.x, 100 + 664 - 6) << "the centre line of the map and both columns";
  EXPECT_FALSE(advantage_hover_box(&left, DrawCommand::TeamAdvantage{}, level, transform_at(1), fixed_advance))
      << "no level, no box";
}

TEST(AdvantageTooltip, ShowsTheBreakdownOrTheEliminationNote) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  krev_core::TeamAdvantage estimate;
  estimate.score_projection = {4.0F, 1.0F};
  estimate.total = {4.0F, 1.0F};
  estimate.all_known = false;
  // Stays at -1 if the table is not found, so a missing grid fails the row count below.
  int grid_rows = -1;
  const std::string text = frame_text(gui, [&] {
    advantage_tooltip_body(estimate);
    // The table id depends on ImGui's current window and id stack, so it is looked up inside the
    // content callback. CurrentRow counts from zero, hence the added one.
    if (const ImGuiTable* grid = ImGui::TableFindByID(ImGui::GetID("adv_grid"))) grid_rows = grid->CurrentRow + 1;
  });
  EXPECT_EQ(grid_rows, 3) << "the grid is a two-column table: the projection, the separator row and the total";
  EXPECT_NE(text.find("Advantage Breakdown"), std::string::npos) << text;
  EXPECT_NE(text.find("Score Projection"), std::string::npos) << text;
  EXPECT_NE(text.find("+3"), std::string::npos) << text;
  EXPECT_LT(text.find("Score Projection"), text.find("Total")) << "the total comes last";
  EXPECT_EQ(text.find("Fleet Power"), std::string::npos) << "rows whose values are both zero are left out";
  EXPECT_NE(text.find("HP/ship data incomplete"), std::string::npos) << text;

  // The total and the projection are still set, so this shows that the hidden flag alone replaces
  // the whole breakdown with the note.
  estimate.hidden = true;
  const std::string gone = frame_text(gui, [&] { advantage_tooltip_body(estimate); });
  EXPECT_NE(gone.find("A team has been eliminated"), std::string::npos) << gone;
  EXPECT_EQ(gone.find("Total"), std::string::npos);
}

TEST(BuildTooltip, ShowsTheBuildOrSaysItIsUnknown) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  const RosterEntry entry{"Rook", "Halvard", "KREV"};
  EXPECT_EQ(roster_entry_header(entry), "[KREV] Rook    Halvard");
  // Without a clan tag the brackets go too, along with the space after them.
  EXPECT_EQ(roster_entry_header({"Wren", "Osprey", std::nullopt}), "Wren    Osprey");

  // A summary that exists but has no skills, upgrades or signals still counts as a known build, so
  // neither section titles nor the unknown note may appear.
  window::PlayerBuildSummary captain_only;
  captain_only.captain_name = "Adm. Vey";
  const std::string shown = frame_text(gui, [&] { player_build_tooltip(entry, &captain_only, nullptr); });
  EXPECT_NE(shown.find("[KREV] Rook    Halvard"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Captain: Adm. Vey"), std::string::npos) << shown;
  for (const char* absent : {"Skills", "Upgrades", "Signals", "not available"}) {
    EXPECT_EQ(shown.find(absent), std::string::npos) << absent << " in " << shown;
  }

  // Adds one upgrade and one skill row but no signals, so filled and empty sections are checked in
  // the same tooltip.
  window::PlayerBuildSummary build = captain_only;
  build.upgrades.push_back({"PCM030_MainWeapon_Mod_I", "Main Armaments Modification 1", ""});
  build.skills.push_back({std::nullopt, {{"Gunner", "Grease the Gears", "", std::nullopt, true}}});
  const std::string sections = frame_text(gui, [&] { player_build_tooltip(entry, &build, nullptr); });
  EXPECT_NE(sections.find("Skills"), std::string::npos) << sections;
  EXPECT_NE(sections.find("Upgrades"), std::string::npos) << sections;
  EXPECT_EQ(sections.find("Signals"), std::string::npos) << "an empty section has no title";

  const std::string unknown = frame_text(gui, [&] { player_build_tooltip(entry, nullptr, nullptr); });
  EXPECT_NE(unknown.find("Build data not available for this player."), std::string::npos) << unknown;
}

TEST(BuildTooltip, SkillHoverTextCarriesTheCostRightAfterTheTitle) {
  // The cost starts out unset, and the title then stands alone with no empty brackets. The
  // description, once set, follows after a blank line.
  window::SkillEntry skill{"Gunner", "Grease the Gears", "", std::nullopt, true};
  EXPECT_EQ(skill_hover_text(skill), "Grease the Gears");
  skill.point_cost = 2;
  EXPECT_EQ(skill_hover_text(skill), "Grease the Gears (2 pt)");
  skill.description = "Turns faster.";
  EXPECT_EQ(skill_hover_text(skill), "Grease the Gears (2 pt)\n\nTurns faster.");
}

TEST(ConsumableTooltip, LinesAndBody) {
  quillhaven_i18n::set_current_locale("en");
  mr::RosterConsumable repair;
  repair.icon_key = "PCY010_RegenCrew";
  repair.title = "Repair Party";
  repair.charges = 3;
  repair.used = 5;  // more used than there were: none left, never below zero
  // Fractions are cut off, not rounded: 28.6 is shown as 28s, and the 12.9 active seconds below as
  // 12s.
  repair.work_time = 28.6F;
  repair.reload_time = 80.0F;
  repair.active = true;
  repair.active_seconds = 12.9F;
  const auto lines = consumable_tooltip_lines(repair);
  EXPECT_EQ(lines.name, "Repair Party");
  EXPECT_EQ(lines.charges, "Charges: 0 / 3");
  EXPECT_EQ(lines.timing, "Duration: 28s   Cooldown: 80s");
  EXPECT_EQ(lines.active, "Active: 12s remaining");
  EXPECT_EQ(lines.description, "");

  // Charges and times keep their defaults here, which gives "inf" for the charges and leaves out
  // the timing and active lines.
  mr::RosterConsumable plain;
  plain.title = "Engine Boost";
  plain.description = "Faster for a while.";
  const auto unlimited = consumable_tooltip_lines(plain);
  EXPECT_EQ(unlimited.charges, "Charges: inf");
  EXPECT_FALSE(unlimited.timing);
  EXPECT_FALSE(unlimited.active);

  qh_test::HeadlessImGui gui;
  const std::string with_description = frame_text(gui, [&] { consumable_tooltip(unlimited, nullptr); });
  EXPECT_NE(with_description.find("Faster for a while."), std::string::npos) << with_description;
  // The body gets a null consumable, so the region's key is the only name it can show.
  const ConsumableRegion region{"PCY999_Missing", {}, 3};
  const std::string missing = frame_text(gui, [&] { consumable_tooltip_body(region, nullptr, nullptr); });
  EXPECT_NE(missing.find("PCY999_Missing"), std::string::npos) << "a missing entry still names the consumable";
}

// The window and ImGui state last through a whole test, so each call to frame carries on from the
// one before, which is what lets a popup stay open.
class RosterHovers : public testing::Test {
 public:
  // One frame with the pointer at `at`, the left button as given; the hover step runs in a full-screen window.
  void frame(ImVec2 at, bool down = false) {
    gui.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(1280, 800));
          ImGui::Begin("map", nullptr, ImGuiWindowFlags_NoDecoration);
          MapFrame f{window, inputs, {{0, 0}, {1280, 800}}, {}, {}, ImGui::GetWindowDrawList(),
                     true,   false,  std::nullopt,          {}, {}, false};
          f.hovered = true;
          // The same position goes to the frame's pointer and to ImGui's mouse, so the hover step
          // and ImGui agree on where the pointer is.
          f.pointer = Point{at.x, at.y};
          f.consumables = consumables;
          f.roster_rows = rows;
          roster_hovers(
              f, data, [](const ConsumableRegion&) { return std::nullopt; }, nullptr);
          ImGui::End();
        },
        at, down);
  }
  // ImGui detects clicks from changes in the button between frames, so pressing and releasing take
  // one frame each.
  void click(ImVec2 at) {
    frame(at, true);
    frame(at, false);
  }

  qh_test::HeadlessImGui gui;
  window::ReplayRendererWindow window;
  MapViewInputs inputs;
  std::vector<ConsumableRegion> consumables{{"PCY010_RegenCrew", {{10, 10}, {30, 30}}, 1}};
  // The third row runs to x 1400, past the map region's edge at 1280, so part of it lies outside
  // the region.
  std::vector<RosterRowRegion> rows{
      {{{0, 100}, {280, 160}}, 1, 501}, {{{0, 164}, {280, 224}}, 2, 502}, {{{1200, 100}, {1400, 160}}, 3, 503}};
  // Entries match the rows above by position. The last value says whether the row has build
  // hovers, and only the second row has none.
  std::vector<RosterRowData> data{{nullptr, RosterEntry{"Rook", "Halvard", {}}, true},
                                  {nullptr, RosterEntry{"Wren", "Osprey", {}}, false},
                                  {nullptr, RosterEntry{"Tern", "Skua", {}}, true}};
};

TEST_F(RosterHovers, TooltipsAppearOnlyWhereTheRowsAllowThem) {
  frame({20, 20});
  EXPECT_TRUE(window_shown("##Tooltip")) << "the consumable's tooltip";
  frame({600, 400});
  EXPECT_FALSE(window_shown("##Tooltip")) << "nothing away from the regions";
  frame({100, 130});
  EXPECT_TRUE(window_shown("##Tooltip")) << "an allowed row";
  // This point is in the second row, from y 164 to 224, whose build hovers are off.
  frame({100, 190});
  EXPECT_FALSE(window_shown("##Tooltip")) << "a row without build hovers";
  // Both this point and the next lie in the third row's rectangle, but 1300 is beyond the region's
  // right edge at 1280 and 1250 is within it.
  frame({1300, 130});
  EXPECT_FALSE(window_shown("##Tooltip")) << "only the part inside the map region reacts";
  frame({1250, 130});
  EXPECT_TRUE(window_shown("##Tooltip"));
}

TEST_F(RosterHovers, AClickTogglesAPopupThatStaysOpen) {
  frame({100, 130});
  click({100, 130});
  // Two frames with the pointer elsewhere show that the popup, unlike a tooltip, does not depend
  // on the row still being hovered.
  frame({600, 400});
  frame({600, 400});
  EXPECT_TRUE(window_shown("##Popup")) << "open after the click, with the pointer gone";
  click({100, 130});
  // One more frame after the release gives the popup time to go before the windows are checked.
  frame({100, 130});
  EXPECT_FALSE(window_shown("##Popup")) << "a second click closes it";
  click({100, 190});
  frame({100, 190});
  EXPECT_FALSE(window_shown("##Popup")) << "rows without build hovers have no popup";
}

}  // namespace
}  // namespace quillhaven::replay::view
