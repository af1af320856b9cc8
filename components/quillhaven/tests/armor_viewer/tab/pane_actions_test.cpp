// The armor tab's small drawing functions as a user meets them: the ship menu, the display pop-up, the
// status screens, pane titles, the camouflage lists and the nation order.
#include "quillhaven/armor_viewer/tab/pane_actions.hpp"

#include "quillhaven_i18n/translations.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::tab;
using namespace quillhaven::armor_viewer;
using namespace quillhaven::state::armor_viewer;
namespace av = quillhaven::armor_common::armor_viewer_state;
namespace mx = dovuzeruro::model_export;

// Keeps one pop-up alive across frames. `opened` makes sure it is opened only once, and
// `popup_open` tells whether it was still there in the last frame, which is how the tests see that
// an item closed it.
class PaneActions : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }

  // `body` inside a pop-up that is opened on the first frame and stays open until the body closes it.
  void popup_frame(const std::function<void()>& body, ImVec2 mouse = {-1, -1}, bool down = false) {
    imgui.frame(
        [&] {
          qh_test::in_plain_window([&] {
            // Opening it again on each frame would undo a close made by the body. A test that
            // wants the pop-up back sets `opened` to false.
            if (!opened) {
              ImGui::OpenPopup("menu");
              opened = true;
            }
            popup_open = ImGui::BeginPopup("menu");
            // ImGui allows EndPopup only after a BeginPopup that returned true, so a closed pop-up
            // skips the body as well.
            if (popup_open) {
              body();
              ImGui::EndPopup();
            }
          });
        },
        mouse, down);
  }
  // Clicks the first drawn `label` of the pop-up.
  void click_in_popup(const std::function<void()>& body, std::string_view label) {
    // Two frames come first because ImGui measures a new pop-up in its first frame and shows it at
    // its final size only afterwards. The label's position is read from the second.
    popup_frame(body);
    popup_frame(body);
    const auto at = qh_test::drawn_text_centre(label);
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(at) << label;
    popup_frame(body, *at, false);
    popup_frame(body, *at, true);
    popup_frame(body, *at, false);
    // The release may close the pop-up while its body is still running, after `popup_open` was
    // set. This last frame brings the flag up to date.
    popup_frame(body);
  }

  qh_test::HeadlessImGui imgui{800, 600};
  bool opened = false;
  bool popup_open = false;
};

TEST_F(PaneActions, TheShipMenuAsksForACompareSplitOrAnExportAndCloses) {
  std::optional<ShipRef> compare;
  std::optional<ShipExportRequest> export_request;
  const ShipRef entry{"PJSD001", "Kagero"};
  const auto body = [&] { armor_ship_context_menu(entry, compare, export_request); };
  click_in_popup(body, "Compare in new split");
  EXPECT_EQ(compare, entry);
  EXPECT_FALSE(export_request);
  EXPECT_FALSE(popup_open);

  // The first click closed the pop-up, so it has to be opened again. Clearing `compare` lets the
  // second half show that the export leaves it alone.
  opened = false;
  compare.reset();
  click_in_popup(body, "Export Ship Model");
  ASSERT_TRUE(export_request);
  EXPECT_EQ(export_request->param_index, "PJSD001");
  EXPECT_EQ(export_request->ship_name, "Kagero");
  EXPECT_FALSE(export_request->hull_upgrade);
  EXPECT_FALSE(compare);
  EXPECT_FALSE(popup_open);
}

TEST_F(PaneActions, SaveAsDefaultsStaysOpenAndPopOutCloses) {
  auto pane = av::ArmorPane::create(0, {});
  pane.show_zero_mm = true;
  pane.armor_opacity = 0.5F;
  // One shown armor group and one shown hull part, with nothing hidden, are enough for both "all
  // visible" flags in the saved defaults.
  pane.group_visibility[{"Hull", "ST"}] = true;
  pane.hull_part_visibility["Hull"] = true;
  const av::LoadedArmorShip ship;
  std::optional<bool> legend_toggle;
  std::optional<ArmorViewerDefaults> save;
  bool changed = false;
  int toggles = 0;
  DisplayControlPorts controls;
  // Takes the place of the display switches. It sets the legend on and reports a change in each
  // frame, so the test can follow both values out of the pop-up.
  controls.display_toggles = [&](av::ArmorPane&, const av::LoadedArmorShip&, std::optional<bool>& slot,
                                 std::optional<bool> stored) {
    ++toggles;
    EXPECT_EQ(stored, std::optional<bool>(false)) << "the stored legend switch is handed on";
    slot = true;
    return true;
  };
  const auto body = [&] { display_popup_contents(pane, ship, false, legend_toggle, changed, save, controls); };
  click_in_popup(body, "Save as defaults");
  ASSERT_TRUE(save);
  EXPECT_TRUE(popup_open) << "saving leaves the pop-up open";
  EXPECT_TRUE(save->show_zero_mm);
  EXPECT_EQ(save->armor_opacity, 0.5F);
  EXPECT_TRUE(save->armor_all_visible);
  EXPECT_TRUE(save->hull_all_visible);
  // The stored switch is off, but the one just set in the pop-up is on, and the saved defaults
  // take the newer value.
  EXPECT_TRUE(save->show_legend);
  EXPECT_FALSE(save->legend_pos);
  EXPECT_TRUE(changed);
  EXPECT_EQ(legend_toggle, std::optional<bool>(true));
  EXPECT_GT(toggles, 0);

  click_in_popup(body, "Pop out");
  EXPECT_TRUE(pane.display_window_open);
  EXPECT_FALSE(popup_open);
}

TEST_F(PaneActions, ArmorAndSplashPopUpsShowTheShipsListsThroughTheirPorts) {
  auto pane = av::ArmorPane::create(0, {});
  av::LoadedArmorShip ship;
  ship.zone_thicknesses = {{"Cit", {{"belt_key", {250}}}}};
  // The group refers to its boxes by name, and the same two names are given positions below, so
  // the group can be both listed and drawn.
  ship.splash_box_groups = {{"Citadel", {"Hull_SB_cit_1", "Hull_SB_cit_2"}}};
  ship.splash.emplace();
  ship.splash->boxes = {{"Hull_SB_cit_1", {0, 0, 0}, {1, 1, 1}}, {"Hull_SB_cit_2", {1, 0, 0}, {2, 1, 1}}};
  DisplayControlPorts controls;
  // Fills the ports with the real armor list controls, so the pop-ups below draw actual rows.
  add_armor_list_controls(controls);
  bool changed = false;
  std::optional<HighlightTarget> highlight;
  const MaterialNameFn game_text = [](std::string_view key) { return "Belt of " + std::string(key); };

  const auto armor = [&] { armor_popup_ui(pane, ship, game_text, changed, highlight, controls); };
  popup_frame(armor);
  popup_frame(armor);
  EXPECT_TRUE(qh_test::drawn_text_centre("Cit"));
  click_in_popup(armor, "None");
  // "None" hides the material by writing an explicit false for its zone and key, and leaves one
  // undo step.
  EXPECT_TRUE(changed);
  EXPECT_EQ(pane.group_visibility.at({"Cit", "belt_key"}), false);
  EXPECT_EQ(pane.undo_stack.size(), 1U);
  // The zone row is the hover target while the pointer rests on it.
  const auto zone = qh_test::drawn_text_centre("Cit");
  ASSERT_TRUE(zone);
  popup_frame(armor, *zone);
  popup_frame(armor, *zone);
  EXPECT_EQ(highlight, std::optional<HighlightTarget>(ZoneHighlight{"Cit"}));

  // Opened, the zone lists its material by the game's text; the realtime view names it by its key.
  const auto start = qh_test::drawn_text_start("Cit");
  ASSERT_TRUE(start);
  const ImGuiStyle& style = ImGui::GetStyle();
  // Works back from the left edge of the drawn zone name: two item spacings, the width of the
  // checkbox, then half the arrow's own width. The arrow has no text to search for, so its place
  // has to be computed.
  const ImVec2 arrow{start->first->VtxBuffer[start->second].pos.x - 2 * style.ItemSpacing.x - ImGui::GetFrameHeight() -
                         ImGui::GetFontSize() / 2,
                     zone->y};
  popup_frame(armor, arrow);
  popup_frame(armor, arrow, true);
  popup_frame(armor, arrow);
  popup_frame(armor);
  EXPECT_TRUE(qh_test::drawn_text_centre("Belt of belt_key"));
  const auto realtime = [&] { realtime_armor_popup_ui(pane, ship, changed, highlight, controls); };
  popup_frame(realtime);
  EXPECT_TRUE(qh_test::drawn_text_centre("belt_key"));
  // The realtime pop-up gets no function for game text, so the same row must appear under its bare
  // key.
  EXPECT_FALSE(qh_test::drawn_text_centre("Belt of belt_key"));

  changed = false;
  const auto splash = [&] { splash_popup_ui(pane, ship, changed, highlight, controls); };
  popup_frame(splash);
  popup_frame(splash);
  EXPECT_TRUE(qh_test::drawn_text_centre("Citadel (2)"));
  click_in_popup(splash, "All");
  EXPECT_TRUE(changed);
  EXPECT_TRUE(pane.show_splash_boxes);
  EXPECT_TRUE(pane.splash_box_visibility.at("Hull_SB_cit_2"));
  // Both boxes share a single mesh but have a label each, hence one mesh and two labels.
  EXPECT_EQ(pane.splash_box_meshes.size(), 1U) << "the boxes' wireframes were drawn again";
  EXPECT_EQ(pane.splash_box_labels.size(), 2U);
  click_in_popup(splash, "None");
  EXPECT_TRUE(pane.splash_box_meshes.empty());
}

TEST(SaveAsDefaults, CountsArmorAndHullAsAllShownOnlyWhenListedAndShown) {
  auto pane = av::ArmorPane::create(0, {});
  // With no groups listed, "all are shown" would hold trivially. The request must still say false,
  // or saving from an empty pane would store "all visible".
  EXPECT_FALSE(save_as_defaults_request(pane).armor_all_visible) << "no groups: not all shown";
  EXPECT_FALSE(save_as_defaults_request(pane).hull_all_visible);
  pane.group_visibility[{"Hull", "ST"}] = true;
  EXPECT_TRUE(save_as_defaults_request(pane).armor_all_visible) << "no single plates hidden";
  pane.plate_visibility[{"Hull", "ST", 254}] = false;
  EXPECT_FALSE(save_as_defaults_request(pane).armor_all_visible);
  // An entry of true in the plate map is not a hidden plate, so from here only the hidden "Deck"
  // group keeps the flag false.
  pane.plate_visibility[{"Hull", "ST", 254}] = true;
  pane.group_visibility[{"Deck", "ST"}] = false;
  EXPECT_FALSE(save_as_defaults_request(pane).armor_all_visible);
}

TEST_F(PaneActions, StatusScreensSayWhatIsMissing) {
  struct Case {
    std::function<void()> draw;
    std::string text;
    bool centred_down;  // centred both ways, else 40% down
  };
  const std::vector<Case> cases = {
      {no_game_data_screen, "Load game data in Settings to use the Armor Viewer.", true},
      {no_gpu_screen, "GPU render state not available.", true},
      {loading_ship_data_screen, "Loading ship data...", false},
      {[] { ship_data_failed_screen("no assets.bin"); }, "Failed to load ship data: no assets.bin", false},
      {pane_loading_screen, "Loading ship...", false},
      {pane_select_ship_screen, "Select a ship from the list", false},
  };
  for (const auto& c : cases) {
    imgui.frame([&] { qh_test::in_plain_window(c.draw); });
    const auto at = qh_test::drawn_text_centre(c.text);
    ASSERT_TRUE(at) << c.text;
    // The expected centre is x 200 and y 150, that of a 400 by 300 window. The two pixels of
    // tolerance leave room for rounding of the text width.
    EXPECT_NEAR(at->x, 200, 2) << c.text;
    if (c.centred_down) {
      EXPECT_NEAR(at->y, 150, 8) << c.text;
    } else {
      // Forty percent of 300 is 120, so the line's centre has to lie between 112 and 160.
      EXPECT_GT(at->y, 0.4F * 300 - 8) << c.text;
      EXPECT_LT(at->y, 0.4F * 300 + 40) << c.text;
    }
  }
  // The failure is in red on a dark theme.
  ImGui::StyleColorsDark();
  imgui.frame([&] { qh_test::in_plain_window([] { ship_data_failed_screen("x"); }); });
  // The text is searched by its full wording, and its drawn colour must follow the current theme:
  // a light red on dark, a darker red on light.
  EXPECT_EQ(qh_test::drawn_text_colour("Failed to load ship data: x"), IM_COL32(242, 114, 124, 255));
  ImGui::StyleColorsLight();
  imgui.frame([&] { qh_test::in_plain_window([] { ship_data_failed_screen("x"); }); });
  EXPECT_EQ(qh_test::drawn_text_colour("Failed to load ship data: x"), IM_COL32(168, 31, 42, 255));
}

TEST(PaneTitle, NamesTheLoadedShipElseEmpty) {
  quillhaven_i18n::set_current_locale("en");
  auto pane = av::ArmorPane::create(0, {});
  // The title follows the loaded ship and not the requested one, so a pane with only an index set
  // is still called "Empty".
  pane.ship_param_index = "PJSD001";  // a load that failed leaves no ship
  EXPECT_EQ(armor_pane_title(pane), "Empty");
  pane.loaded.emplace();
  pane.loaded->name = "Kagero";
  EXPECT_EQ(armor_pane_title(pane), "Kagero");
}

TEST_F(PaneActions, CamouflageListsChangeOnlyOnANewChoice) {
  mx::CamoSchemeInfo alpha;
  alpha.display_name = "alpha";
  alpha.id = {11};
  mx::CamoSchemeInfo beta;
  beta.display_name = "Beta";
  beta.id = {22};
  const std::vector<const mx::CamoSchemeInfo*> entries = {&alpha, &beta};
  std::optional<av::CamoSchemeId> selected = alpha.id;
  bool changed = false;
  // The list writes the choice to `selected` and raises `changed`, which stays set between frames.
  // The click on the already selected entry therefore has to be checked before the click on the
  // other.
  const auto list = [&] { qh_test::in_plain_window([&] { camo_group_list(200, entries, selected, changed); }); };
  imgui.frame(list);
  const auto at_alpha = qh_test::drawn_text_centre("alpha");
  const auto at_beta = qh_test::drawn_text_centre("Beta");
  ASSERT_TRUE(at_alpha && at_beta);
  imgui.click(list, *at_alpha);
  EXPECT_FALSE(changed) << "the selected one again changes nothing";
  imgui.click(list, *at_beta);
  EXPECT_TRUE(changed);
  EXPECT_EQ(selected, beta.id);

  std::set<av::CamoSchemeId> chosen = {alpha.id};
  const auto box = [&] { qh_test::in_plain_window([&] { camo_scheme_checkbox(chosen, alpha); }); };
  imgui.frame(box);
  const auto label = qh_test::drawn_text_centre("alpha");
  ASSERT_TRUE(label);
  // The box sits left of its name.
  const ImVec2 box_at{label->x - ImGui::CalcTextSize("alpha").x / 2 - ImGui::GetFrameHeight() / 2 - 4, label->y};
  imgui.click(box, box_at);
  EXPECT_TRUE(chosen.empty()) << "unchecking removes exactly that id";
  // Starts with the other scheme chosen, to show that checking a box adds its id to the set
  // instead of replacing what is there.
  chosen = {beta.id};
  imgui.click(box, box_at);
  EXPECT_EQ(chosen, (std::set<av::CamoSchemeId>{alpha.id, beta.id}));
}

TEST(NationOrder, ByDisplayNameBytesWithAPrefixFirst) {
  // Without game texts the keys are the names.
  EXPECT_TRUE(nation_name_less(nullptr, "usa", "usa_b"));
  EXPECT_FALSE(nation_name_less(nullptr, "usa_b", "usa"));
  // Z is byte 90 and a is byte 97, so every upper-case letter sorts before the lower-case ones.
  EXPECT_TRUE(nation_name_less(nullptr, "Zeta", "alpha")) << "bytes, not letters";
  // Equal names must compare as not less. The standard sorting algorithms require this of a
  // comparison.
  EXPECT_FALSE(nation_name_less(nullptr, "usa", "usa"));
}

}  // namespace
