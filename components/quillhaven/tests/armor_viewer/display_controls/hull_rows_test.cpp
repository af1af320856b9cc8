// The Hull pop-up's rows, headless through the pop-up body that hosts them: which rows show for which
// ship, what each click changes and flags, the mixed group state and the hovered parts.
#include "quillhaven/armor_viewer/display_controls/hull_rows.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quillhaven::armor_viewer;
using namespace quillhaven::state::armor_viewer;
using quillhaven::armor_common::armor_viewer_state::ComponentType;
using quillhaven::armor_common::armor_viewer_state::UpgradeOption;
using Category = dovuzeruro::model_export::MeshCategory;

// The tests change `pane` and `ship` between frames, click rows by their drawn text, then check
// both the pane's new state and the flags in `out`. Many lookups read the frame drawn last, so it
// matters whether a helper draws one first: `at`, `box_of` and `click` do, `mixed_mark_at` does
// not.
class HullRows : public testing::Test {
 protected:
  HullRows() {
    quillhaven_i18n::set_current_locale("en");
    pane = ArmorPane::create(1, {});
    ship.upgrade_options = {UpgradeOption{"PJUH1", "A", {}}, UpgradeOption{"PJUH2", "B (Main Battery)", {}},
                            UpgradeOption{"PJUH3", "C (Torpedoes)", {}}};
    // Three guns and a single torpedo module: the first kind offers a choice and gets a row, the
    // second doesn't.
    ship.component_alternatives = {{ComponentType::Artillery, {"GUN_1", "GUN_2", "GUN_3"}},
                                   {ComponentType::Torpedoes, {"TORP_1"}}};
    // The name with "##1 %s" would lose its end, or be read as a format, if it reached ImGui as an
    // ordinary label.
    ship.hull_mesh_names = {{Category::Hull, {"hull_front", "hull_back"}},
                            {Category::MainBattery, {"turret##1 %s", "turret_2"}}};
    ship.lod_count = 3;
  }
  void draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 780));
    ImGui::Begin("hull", nullptr, ImGuiWindowFlags_NoDecoration);
    // `out` holds this frame's report only; the next frame replaces it.
    out = hull_popup_contents(pane, ship, rows);
    ImGui::End();
  }
  void frame() {
    gui.frame([&] { draw(); });
  }
  std::optional<ImVec2> at(std::string_view text) {
    frame();
    return qh_test::drawn_text_centre(text);
  }
  // Clicks at `where` and gives what the pop-up reported in the frame the click ended in.
  HullMenuOutput click_at(ImVec2 where) {
    gui.frame([&] { draw(); }, where, false);
    gui.frame([&] { draw(); }, where, true);
    // The returned output is that of the release frame. A flag raised only while the button goes
    // down would be lost here.
    gui.frame([&] { draw(); }, where, false);
    return out;
  }
  HullMenuOutput click(std::string_view text, std::size_t skip = 0) {
    frame();
    const auto where = qh_test::drawn_text_centre(text, skip);
    EXPECT_TRUE(where) << text;
    return where ? click_at(*where) : HullMenuOutput{};
  }
  // The box left of a row's text.
  ImVec2 box_of(std::string_view text) {
    // The text must be drawn, as the result is dereferenced unchecked. From its centre, half the
    // width leads to its left edge, the inner spacing to the box's right edge, and half a frame
    // height to the box's centre: centre 100, width 40, spacing 4 and height 20 give x = 66.
    const ImVec2 centre = *at(text);
    const float half = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x / 2;
    return ImVec2(centre.x - half - ImGui::GetStyle().ItemInnerSpacing.x - ImGui::GetFrameHeight() / 2, centre.y);
  }

  // Whether the last frame drew the mixed mark, a level bar 7 points long, within a few points of the
  // box centred near `box`: two vertices of the check mark's colour 7 points apart on one height.
  static bool mixed_mark_at(ImVec2 box) {
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_CheckMark);
    std::vector<ImVec2> near;
    const ImDrawData& data = *ImGui::GetDrawData();
    for (int l = 0; l < data.CmdListsCount; ++l) {
      for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
        // Both distances are limited, so marks of the rows above and below and other things in the
        // same colour further off are left out.
        if (v.col == colour && std::abs(v.pos.x - box.x) < 8 && std::abs(v.pos.y - box.y) < 8) near.push_back(v.pos);
      }
    }
    for (const ImVec2& a : near) {
      for (const ImVec2& b : near) {
        // Every ordered pair is tried, so the order of the vertices in the buffer doesn't matter.
        // The small tolerance absorbs rounding in the positions.
        if (std::abs(a.y - b.y) < 0.01F && std::abs(b.x - a.x - 7.0F) < 0.01F) return true;
      }
    }
    return false;
  }

  qh_test::HeadlessImGui gui{1000, 800};
  ArmorPane pane;
  LoadedArmorShip ship;
  HullMenuRows rows = display_controls::hull_menu_rows();
  HullMenuOutput out;
};

TEST_F(HullRows, UpgradeRowStartsAtTheFirstOptionAndAnotherForgetsTheModules) {
  ASSERT_TRUE(at("Upgrade:"));
  EXPECT_TRUE(qh_test::drawn_text_centre("B (Main Battery)"));
  // A module chosen by hand, there to show that changing the upgrade drops it.
  pane.component_choices[ComponentType::Artillery] = "GUN_2";
  // The first "A" on screen is the one of "All".
  EXPECT_FALSE(click("A", 1).upgrade_changed) << "no upgrade chosen means the first";
  // Clicking the option already shown as current doesn't even store it; the choice stays empty.
  EXPECT_FALSE(pane.selected_upgrade);

  EXPECT_TRUE(click("C (Torpedoes)").upgrade_changed);
  EXPECT_EQ(pane.selected_upgrade, "PJUH3");
  EXPECT_TRUE(pane.component_choices.empty());
  EXPECT_FALSE(click("C (Torpedoes)").upgrade_changed);
  // "A" is a real change now, because the third option was chosen in between, and this time it is
  // stored.
  EXPECT_TRUE(click("A", 1).upgrade_changed);
  EXPECT_EQ(pane.selected_upgrade, "PJUH1");

  ship.upgrade_options.resize(1);
  EXPECT_FALSE(at("Upgrade:")) << "one option offers no choice";
}

TEST_F(HullRows, ModuleRowsLetterEachModuleOfKindsWithAChoice) {
  // Only this lookup draws a frame. The next two read the same one, so the three positions can be
  // compared.
  const auto a = at("Main Battery A");
  const auto b = qh_test::drawn_text_centre("Main Battery B");
  const auto c = qh_test::drawn_text_centre("Main Battery C");
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(qh_test::drawn_text_centre("Main Battery:"));
  EXPECT_LT(a->x, b->x);
  EXPECT_LT(b->x, c->x);
  EXPECT_EQ(a->y, c->y) << "one row";
  EXPECT_FALSE(qh_test::drawn_text_centre("Torpedoes:")) << "a single torpedo module has no row";

  gui.frame([&] { draw(); }, *b, false);
  // A second frame with the pointer resting on the button, before the hover text is looked for.
  gui.frame([&] { draw(); }, *b, false);
  EXPECT_TRUE(qh_test::drawn_text_centre("GUN_2")) << "the module's name as hover text";

  EXPECT_FALSE(click("Main Battery A").components_changed) << "no choice means the first module";
  EXPECT_TRUE(click("Main Battery B").components_changed);
  EXPECT_EQ(pane.component_choices.at(ComponentType::Artillery), "GUN_2");
  EXPECT_FALSE(click("Main Battery B").components_changed);
  // Choosing a module must not pass for a change of upgrade.
  EXPECT_FALSE(click("Main Battery B").upgrade_changed);
}

TEST_F(HullRows, LevelOfDetailRowRequestsOnlyANewLevel) {
  ASSERT_TRUE(at("LOD:"));
  // Three levels are numbered 0 to 2, and 0 is the current one at the start, so clicking it
  // requests nothing.
  EXPECT_TRUE(qh_test::drawn_text_centre("0 (highest)"));
  EXPECT_FALSE(click("0 (highest)").lod_choice);
  const HullMenuOutput two = click("2");
  EXPECT_EQ(two.lod_choice, std::optional<std::uint64_t>(2));
  EXPECT_EQ(pane.hull_lod, 2U);
  EXPECT_FALSE(click("2").lod_choice) << "the level shown already";
  EXPECT_EQ(click("1").lod_choice, std::optional<std::uint64_t>(1));

  ship.lod_count = 1;
  EXPECT_FALSE(at("LOD:"));
}

TEST_F(HullRows, AllNoneAndOpaqueChangeTheHullWithoutUndoSteps) {
  EXPECT_TRUE(click("All").parts_changed);
  // `at` throws for a missing key, so this also proves that "All" leaves an entry for each part of
  // both groups.
  for (const char* part : {"hull_front", "hull_back", "turret##1 %s", "turret_2"}) {
    EXPECT_TRUE(pane.hull_part_visibility.at(part)) << part;
  }
  EXPECT_TRUE(click("None").parts_changed);
  for (const auto& [part, shown] : pane.hull_part_visibility) EXPECT_FALSE(shown) << part;
  EXPECT_TRUE(click("Opaque").parts_changed);
  EXPECT_TRUE(pane.hull_opaque);
  (void)click("C (Torpedoes)");
  (void)click("Main Battery B");
  // Checked after parts, opacity, upgrade and module have all been changed through the pop-up.
  EXPECT_TRUE(pane.undo_stack.empty());
}

TEST_F(HullRows, GroupsTurnMixedAndWholeAgainAndReportTheHoveredParts) {
  // Only the group list names the groups.
  ship.upgrade_options.clear();
  ship.component_alternatives.clear();
  pane.hull_part_visibility = {{"hull_front", true}, {"turret##1 %s", true}, {"turret_2", true}};
  // Groups start folded: open both by their arrows, at the list's left edge.
  // The list's scroll area takes the height of its content from the frame before.
  frame();
  // Each group's height is looked up anew, because opening one can push the next further down.
  for (const char* group : {"Hull", "Main Battery"}) {
    (void)click_at(ImVec2(14, at(group)->y));
    frame();
  }
  ASSERT_TRUE(at("turret##1 %s")) << "a part name is shown as it is";
  ASSERT_TRUE(qh_test::drawn_text_centre("hull_back"));

  // "hull_back" has no entry: it shows unticked and the Hull group is not whole, so its box ticks all.
  EXPECT_TRUE(click_at(box_of("Hull")).parts_changed);
  EXPECT_TRUE(pane.hull_part_visibility.at("hull_back"));

  EXPECT_FALSE(mixed_mark_at(box_of("Main Battery"))) << "every part shown";
  // One of the two turret parts is now off, which makes the group mixed. From there its box goes
  // to all shown, and from all shown to all hidden.
  EXPECT_TRUE(click_at(box_of("turret_2")).parts_changed);
  EXPECT_FALSE(pane.hull_part_visibility.at("turret_2"));
  EXPECT_TRUE(pane.hull_part_visibility.at("turret##1 %s"));
  EXPECT_TRUE(mixed_mark_at(box_of("Main Battery")));
  // The mixed group's box ticks every part.
  EXPECT_TRUE(click_at(box_of("Main Battery")).parts_changed);
  EXPECT_TRUE(pane.hull_part_visibility.at("turret_2"));
  EXPECT_TRUE(click_at(box_of("Main Battery")).parts_changed);
  EXPECT_FALSE(pane.hull_part_visibility.at("turret_2"));
  EXPECT_FALSE(pane.hull_part_visibility.at("turret##1 %s"));
  // The argument draws the frame that the check then reads. A group with nothing shown has an
  // empty box, not the mixed mark.
  EXPECT_FALSE(mixed_mark_at(box_of("Main Battery"))) << "every part hidden";

  // A click on the part's name switches it as its box does.
  EXPECT_TRUE(click("turret##1 %s").parts_changed);
  EXPECT_TRUE(pane.hull_part_visibility.at("turret##1 %s"));

  const ImVec2 part = *at("turret_2");
  gui.frame([&] { draw(); }, part, false);
  ASSERT_TRUE(out.highlight_request);
  EXPECT_EQ(*out.highlight_request, HighlightTarget(HullPartsHighlight{{"turret_2"}}));
  const ImVec2 group = *at("Main Battery");
  gui.frame([&] { draw(); }, group, false);
  ASSERT_TRUE(out.highlight_request);
  // The group reports both its parts although "turret_2" is hidden at this point: the highlight
  // follows membership, not visibility.
  EXPECT_EQ(*out.highlight_request, HighlightTarget(HullPartsHighlight{{"turret##1 %s", "turret_2"}}));
  // Inside the 1000 by 800 display but outside the 900 by 780 window, so nothing is hovered and
  // the request must be gone.
  gui.frame([&] { draw(); }, ImVec2(990, 790), false);
  EXPECT_FALSE(out.highlight_request);
}

TEST_F(HullRows, ChoicesLeaveThePopUpOpen) {
  bool open = false;
  const auto in_popup = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    // `open` still holds the result of the frame before. If a choice closes the pop-up, the next
    // frame therefore doesn't reopen it at once, and `open` turns false.
    if (!ImGui::IsPopupOpen("hull_popup") && !open) ImGui::OpenPopup("hull_popup");
    open = ImGui::BeginPopup("hull_popup");
    if (open) {
      out = hull_popup_contents(pane, ship, rows);
      // ImGui wants this call only when `BeginPopup` returned true, whereas `End` for the host
      // window is always due.
      ImGui::EndPopup();
    }
    ImGui::End();
  };
  // The pop-up is opened and given a few frames to appear before its texts are looked up.
  for (int i = 0; i < 3; ++i) gui.frame(in_popup);
  for (const std::string_view choice : {"2", "C (Torpedoes)", "Main Battery B"}) {
    const auto where = qh_test::drawn_text_centre(choice);
    ASSERT_TRUE(where) << choice;
    gui.click(in_popup, *where);
    EXPECT_TRUE(open) << choice;
  }
  EXPECT_EQ(pane.hull_lod, 2U);
  EXPECT_EQ(pane.selected_upgrade, "PJUH3");
  EXPECT_EQ(pane.component_choices.at(ComponentType::Artillery), "GUN_2");
}

}  // namespace
