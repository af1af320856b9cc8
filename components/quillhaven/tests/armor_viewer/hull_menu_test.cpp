// The Hull drop-down, headless: the camouflage chooser's order, groups and signals, which rows show for
// which ship, and how a strip hands the output on.
#include "quillhaven/armor_viewer/hull_menu.hpp"

#include "../support/drawn_text.hpp"
#include "../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

using namespace quillhaven::armor_viewer;
using namespace quillhaven::armor_viewer::tab;
using namespace quillhaven::state::armor_viewer;
using quillhaven::armor_common::armor_viewer_state::ComponentType;
using quillhaven::armor_common::armor_viewer_state::UpgradeOption;
namespace mx = dovuzeruro::model_export;

// The id is what a pane stores as its choice, the group is the heading the entry is listed under,
// and the name serves for display and sorting.
mx::CamoSchemeInfo camo(std::string name, std::uint64_t id, std::uint8_t group) {
  mx::CamoSchemeInfo info;
  info.display_name = std::move(name);
  info.id = mx::CamoSchemeId{id};
  info.group = group;
  return info;
}

// The chooser hands out pointers into the caller's list; copying the names makes the order
// comparable and readable when a test fails.
std::vector<std::string> names_of(const std::vector<const mx::CamoSchemeInfo*>& entries) {
  std::vector<std::string> names;
  for (const auto* entry : entries) names.push_back(entry->display_name);
  return names;
}

// Two pairs differ in case alone. alpha precedes ALPHA and Beta precedes beta because they were
// listed that way, which a sort that is not stable could not promise.
TEST(CamoChooserOrder, ByLowerCasedNameStableWithinOneGroup) {
  const std::vector<mx::CamoSchemeInfo> infos = {
      camo("Beta", 1, 0), camo("alpha", 2, 0), camo("Zulu", 3, 1), camo("beta", 4, 0), camo("\xC3\x89t\xC3\xA9", 5, 0),
      camo("Ezra", 6, 0), camo("ALPHA", 7, 0), camo("x", 8, 2)};
  // Lower case first, then bytes: "é" (C3 A9) sorts after every ASCII letter; equal keys keep their order.
  EXPECT_EQ(names_of(camo_group_entries(infos, 0)),
            (std::vector<std::string>{"alpha", "ALPHA", "Beta", "beta", "Ezra", "\xC3\x89t\xC3\xA9"}));
  EXPECT_EQ(names_of(camo_group_entries(infos, 1)), std::vector<std::string>{"Zulu"});
  // A group without entries gives an empty list; the entry in group 2 shows up in neither of the
  // lists checked above.
  EXPECT_TRUE(camo_group_entries(infos, 3).empty());
}

// Pane, ship, rows and output live across the frames of a test, so a choice made in one frame is
// seen by the next. A test changes the ship or fills in rows and then draws; rows it leaves unset
// do not keep the menu from being drawn.
class HullMenu : public testing::Test {
 protected:
  HullMenu() {
    pane = ArmorPane::create(3, {});
    // The names are out of order on purpose, so that sorting can be seen. The third holds what
    // ImGui would read as an id separator and what printf would read as a format. The last one is
    // in another group, which starts folded.
    ship.camo_scheme_infos = {camo("Beta", 11, 0), camo("alpha", 12, 0), camo("Ice##Blue %s", 13, 0),
                              camo("Universal One", 21, 1)};
  }
  void frame() {
    // Every frame overwrites the output, so a signal lasts for the one frame that raised it.
    gui.frame([&] { qh_test::in_plain_window([&] { out = hull_popup_contents(pane, ship, rows); }); });
  }
  // Clicks the text and returns the output of the frame the click ended in.
  HullMenuOutput click(std::string_view text) {
    // Text can be located once it has been drawn, so a frame comes first; it also brings the
    // layout up to date after a change made by the test.
    frame();
    const auto at = qh_test::drawn_text_centre(text);
    EXPECT_TRUE(at) << text;
    // EXPECT_TRUE lets the function run on, so this return keeps the missing position from being
    // dereferenced.
    if (!at) return {};
    HullMenuOutput clicked;
    // Hover, press and release take a frame each, because ImGui handles the mouse from one frame
    // to the next. Each frame assigns the output anew, so the caller gets that of the release,
    // when a row reports its click.
    gui.frame([&] { qh_test::in_plain_window([&] { clicked = hull_popup_contents(pane, ship, rows); }); }, *at, false);
    gui.frame([&] { qh_test::in_plain_window([&] { clicked = hull_popup_contents(pane, ship, rows); }); }, *at, true);
    gui.frame([&] { qh_test::in_plain_window([&] { clicked = hull_popup_contents(pane, ship, rows); }); }, *at, false);
    return clicked;
  }

  qh_test::HeadlessImGui gui;
  ArmorPane pane;
  LoadedArmorShip ship;
  HullMenuRows rows;
  HullMenuOutput out;
};

TEST_F(HullMenu, ChoosingACamouflageSignalsOnlyRealChanges) {
  frame();
  ASSERT_TRUE(qh_test::drawn_text_centre("Camo:"));
  EXPECT_FALSE(qh_test::drawn_text_centre("Universal One")) << "other groups start folded";
  // The ship lists Beta before alpha, so this order on screen comes from the chooser's sorting.
  EXPECT_LT(qh_test::drawn_text_centre("alpha")->y, qh_test::drawn_text_centre("Beta")->y);

  // No selection means stock, so picking stock now changes nothing and must not ask for a reload
  // of the camouflage.
  EXPECT_FALSE(click("Stock (none)").camo_changed) << "stock while stock is shown";
  EXPECT_FALSE(pane.selected_camo);

  // A name from the game is shown as it is and chosen by its row, whatever it holds.
  EXPECT_TRUE(click("Ice##Blue %s").camo_changed);
  // The id proves that the right row answered: a label cut at the separator or run through a
  // format would not have been found by its full text.
  EXPECT_EQ(pane.selected_camo, mx::CamoSchemeId{13});
  EXPECT_FALSE(click("Ice##Blue %s").camo_changed) << "the entry already chosen";
  EXPECT_EQ(pane.selected_camo, mx::CamoSchemeId{13});

  EXPECT_TRUE(click("Stock (none)").camo_changed);
  EXPECT_FALSE(pane.selected_camo);
}

TEST_F(HullMenu, OtherGroupsFoldUnderTheirHeadersAndEmptyOnesAreLeftOut) {
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("Universal camos"));
  EXPECT_FALSE(qh_test::drawn_text_centre("Expendable camos"));
  EXPECT_FALSE(qh_test::drawn_text_centre("Other camos"));
  // The header opens on release, in the last frame of the click; the frame after it shows the
  // contents for certain.
  click("Universal camos");
  frame();
  ASSERT_TRUE(qh_test::drawn_text_centre("Universal One")) << "the header opened";
  EXPECT_TRUE(click("Universal One").camo_changed);
  EXPECT_EQ(pane.selected_camo, mx::CamoSchemeId{21});

  // Each pane keeps its own folding.
  ArmorPane other = ArmorPane::create(4, {});
  // Same ship, same ImGui context and same window, with the pane as the one difference: the group
  // is folded here though it is open for the first pane.
  gui.frame([&] { qh_test::in_plain_window([&] { (void)hull_popup_contents(other, ship, rows); }); });
  EXPECT_FALSE(qh_test::drawn_text_centre("Universal One"));

  // Without any camouflage even the stock entry goes, since there would be nothing to choose it
  // against.
  ship.camo_scheme_infos.clear();
  frame();
  EXPECT_FALSE(qh_test::drawn_text_centre("Camo:")) << "no chooser without camouflages";
  EXPECT_FALSE(qh_test::drawn_text_centre("Stock (none)"));
}

TEST_F(HullMenu, AnOpenedGroupKeepsTheDropDownsWidth) {
  // A second entry makes sure that the opened group adds more than one row to the pop-up.
  ship.camo_scheme_infos.push_back(camo("Universal Two", 22, 1));
  // The width at stake is that of a real combo pop-up, so this test hosts the menu in one and does
  // not use the plain window of the others.
  const auto in_combo = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 500));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetNextItemWidth(150);
    // EndCombo may be called only when BeginCombo returned true, that is while the drop-down is
    // open; End below is due in either case.
    if (ImGui::BeginCombo("##hull", "Hull", ImGuiComboFlags_HeightLargest)) {
      out = hull_popup_contents(pane, ship, rows);
      ImGui::EndCombo();
    }
    ImGui::End();
  };
  // Draws before searching, so the position belongs to the current layout and not to the one
  // before the last click.
  const auto at = [&](std::string_view text) {
    gui.frame(in_combo);
    return qh_test::drawn_text_centre(text);
  };
  const auto press = [&](ImVec2 p) {
    gui.frame(in_combo, p, false);
    gui.frame(in_combo, p, true);
    gui.frame(in_combo, p, false);
  };
  press(*at("Hull"));
  const auto header = at("Universal camos");
  ASSERT_TRUE(header);
  press(*header);
  // ImGui sizes a pop-up from the contents of the frame before, so a width that depends on itself
  // could creep up or swing. Six frames give it time to settle, and the last two are compared.
  std::vector<float> widths;
  for (int i = 0; i < 6; ++i) {
    gui.frame(in_combo);
    // The pop-up has no name the test could rely on, so its window is taken from ImGui's internal
    // stack, where the innermost open pop-up is last.
    const ImGuiWindow* popup = ImGui::GetCurrentContext()->OpenPopupStack.empty()
                                   ? nullptr
                                   : ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    widths.push_back(popup->Size.x);
  }
  ASSERT_TRUE(qh_test::drawn_text_centre("Universal Two"));
  // The item is 150 wide, yet the menu must keep at least 220; the upper bound of 400 catches a
  // width that grows with each frame.
  EXPECT_GE(widths.back(), 220.0F);
  EXPECT_EQ(widths[4], widths[5]) << "the width settles";
  EXPECT_LT(widths.back(), 400.0F);
}

// Each row is a stub that notes its call and writes a result through its references. The notes
// show which rows were drawn and in what order; the results show that the references lead to the
// pane and the output.
TEST_F(HullMenu, RowsShowOnlyWhenThereIsAChoice) {
  std::vector<std::string> calls;
  std::vector<std::string> part_names;
  // The names are kept as well, because their order is part of what is checked.
  rows.hull_visibility_buttons = [&](const std::vector<std::string>& names, HullPartVisibility&, bool&, bool& changed) {
    calls.push_back("parts");
    part_names = names;
    changed = true;
  };
  rows.upgrade_combo = [&](const LoadedArmorShip&, std::optional<std::string>& upgrade, ComponentChoices&,
                           bool& changed) {
    calls.push_back("upgrade");
    upgrade = "B";
    changed = true;
  };
  rows.component_combo = [&](ComponentType type, const std::vector<std::string>&, ComponentChoices& choices,
                             bool& changed) {
    calls.push_back("component");
    choices[type] = "Gun2";
    changed = true;
  };
  // The level goes to the pane and the choice to the output; the two are separate, so the stub
  // sets both.
  rows.lod_selector = [&](const LoadedArmorShip&, std::uint64_t& lod, std::optional<std::uint64_t>& chosen) {
    calls.push_back("lod");
    lod = 2;
    chosen = 2;
  };
  rows.hull_group_tree = [&](const LoadedArmorShip&, HullPartVisibility&, bool&, std::optional<HighlightTarget>& hl) {
    calls.push_back("tree");
    hl = HullPartsHighlight{{"Funnel"}};
  };
  ship.camo_scheme_infos.clear();
  // The main battery is listed ahead of the hull here, while the buttons are expected to get the
  // hull's parts first.
  ship.hull_mesh_names = {{mx::MeshCategory::MainBattery, {"Turret1"}}, {mx::MeshCategory::Hull, {"Bow", "Stern"}}};

  // One upgrade, single alternatives, one level: only the part buttons and the tree.
  ship.upgrade_options = {UpgradeOption{"A_Hull", "A", {}}};
  // One gun is no choice, so the component row stays away even though the ship has an entry for
  // that type.
  ship.component_alternatives = {{ComponentType::Artillery, {"Gun1"}}};
  ship.lod_count = 1;
  frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"parts", "tree"}));
  EXPECT_EQ(part_names, (std::vector<std::string>{"Bow", "Stern", "Turret1"})) << "group by group in group order";
  EXPECT_TRUE(out.parts_changed);
  // The stubs for these three would have set their signals, so unset signals confirm that they
  // were not called.
  EXPECT_FALSE(out.upgrade_changed || out.components_changed || out.lod_choice);
  EXPECT_EQ(out.highlight_request, HighlightTarget(HullPartsHighlight{{"Funnel"}}));

  // The stubs append, so the notes of the first frame must go before the second.
  calls.clear();
  ship.upgrade_options.push_back(UpgradeOption{"B_Hull", "B", {}});
  // Artillery now has two alternatives and torpedoes one, so the component row is called once and
  // not twice.
  ship.component_alternatives = {{ComponentType::Artillery, {"Gun1", "Gun2"}}, {ComponentType::Torpedoes, {"T1"}}};
  ship.lod_count = 3;
  frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"parts", "upgrade", "component", "lod", "tree"}));
  EXPECT_TRUE(out.upgrade_changed && out.components_changed);
  EXPECT_EQ(out.lod_choice, 2U);
  // The values set by the stubs have arrived in the pane itself, not in a copy.
  EXPECT_EQ(pane.hull_lod, 2U);
  EXPECT_EQ(pane.selected_upgrade, "B");
  EXPECT_EQ(pane.component_choices.at(ComponentType::Artillery), "Gun2");
}

// The tree and the part buttons report through the same signal, so a caller need not know which of
// them switched a part. The buttons have no row here, so the signal can come from the tree alone.
TEST_F(HullMenu, APartSwitchedInTheGroupTreeChangesTheHull) {
  rows.hull_group_tree = [&](const LoadedArmorShip&, HullPartVisibility& visibility, bool& changed,
                             std::optional<HighlightTarget>&) {
    visibility["Bow"] = true;
    changed = true;
  };
  frame();
  EXPECT_TRUE(out.parts_changed);
  EXPECT_TRUE(pane.hull_part_visibility.at("Bow"));
}

// The menu's output is passed on in one of two ways. The strip (all_requests true) forwards every
// signal; the toolbar (false) forwards the level, the upgrade, the highlight and the changed
// parts, and drops component and camouflage changes.
TEST(HullMenuHandOver, StripPassesEverythingToolbarOnlyItsFour) {
  struct Case {
    HullMenuOutput output;
    bool all_requests;
    bool model_update, upgrade_change, camo_change, highlight, hull_changed;
  };
  HullMenuOutput lod;
  lod.lod_choice = 2;
  HullMenuOutput components;
  components.components_changed = true;
  HullMenuOutput upgrade;
  upgrade.upgrade_changed = true;
  HullMenuOutput camo_out;
  camo_out.camo_changed = true;
  HullMenuOutput parts;
  parts.parts_changed = true;
  parts.highlight_request = ZoneHighlight{"Hull"};
  // A component change leaves as an upgrade change, as the third case shows: the two share one
  // request. The last case is an output with no signal, which must leave every target as it was.
  const std::vector<Case> cases = {
      {lod, true, true, false, false, false, false},        {lod, false, true, false, false, false, false},
      {components, true, false, true, false, false, false}, {components, false, false, false, false, false, false},
      {upgrade, false, false, true, false, false, false},   {camo_out, true, false, false, true, false, false},
      {camo_out, false, false, false, false, false, false}, {parts, false, false, false, false, true, true},
      {{}, true, false, false, false, false, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::optional<ModelUpdateRequest> model_update;
    std::optional<std::uint64_t> upgrade_change;
    std::optional<std::uint64_t> camo_change;
    // The highlight starts out filled, unlike the other targets, so that an overwrite by an empty
    // request would be noticed.
    std::optional<HighlightTarget> highlight = HighlightTarget(ZoneHighlight{"earlier"});
    bool hull_changed = false;
    // The pane's id 7 comes back as the content of the requests; the targets are bound by
    // reference, so results land in the locals above.
    hand_over_hull_menu(c.output, 7, {model_update, upgrade_change, camo_change, highlight, hull_changed},
                        c.all_requests);
    EXPECT_EQ(model_update.has_value(), c.model_update) << i;
    if (model_update) {
      // Read only when a request exists; the upgrade request below is guarded in the same way.
      EXPECT_EQ(model_update->pane, 7U) << i;
      EXPECT_EQ(model_update->lod, 2U) << i;
    }
    EXPECT_EQ(upgrade_change.has_value(), c.upgrade_change) << i;
    if (upgrade_change) {
      EXPECT_EQ(*upgrade_change, 7U) << i;
    }
    EXPECT_EQ(camo_change.has_value(), c.camo_change) << i;
    // An output without a highlight leaves what another pop-up asked for this frame.
    EXPECT_EQ(*highlight,
              c.highlight ? HighlightTarget(ZoneHighlight{"Hull"}) : HighlightTarget(ZoneHighlight{"earlier"}))
        << i;
    EXPECT_EQ(hull_changed, c.hull_changed) << i;
  }
}

}  // namespace
