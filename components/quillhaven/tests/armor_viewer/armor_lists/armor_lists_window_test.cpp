// The Armor and Splash pop-ups of an armor pane in the whole program, in a real window (llvmpipe under
// Xvfb) on the sample installation: a zone unticked, another soloed with Ctrl, the hovered zone
// highlighted on the ship, a plate hidden from its row, the plate overrides reset, and the splash boxes switched off
// and on. Writes PNGs.
#include "quillhaven/armor_viewer/armor_lists/armor_lists.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"

#include "../../support/armor_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;
namespace aw = quillhaven::state::armor_viewer;

class ArmorListsWindow : public qh_test::ArmorWindow {
 protected:
  // The strip's button of that label: the lowest place it was drawn, below the tab bar's titles.
  bool click_strip_button(std::string_view label) {
    std::optional<ImVec2> lowest;
    for (std::size_t skip = 0;; ++skip) {
      const auto at = qh_test::drawn_text_centre(label, skip);
      if (!at) break;
      if (!lowest || at->y > lowest->y) lowest = at;
    }
    if (!lowest) return false;
    click(*lowest);
    return true;
  }
  // The unlabelled box in front of a list row's name.
  std::optional<ImVec2> box_before(std::string_view text) {
    const auto start = qh_test::drawn_text_start(text);
    const auto centre = qh_test::drawn_text_centre(text);
    if (!start || !centre) return std::nullopt;
    const float x = start->first->VtxBuffer[start->second].pos.x;
    return ImVec2(x - ImGui::GetStyle().ItemSpacing.x - ImGui::GetFrameHeight() / 2, centre->y);
  }
  // Opens the section of a list row by the arrow in front of its box.
  bool open_section(std::string_view text) {
    const auto box = box_before(text);
    if (!box) return false;
    click(ImVec2(box->x - ImGui::GetFrameHeight() / 2 - ImGui::GetStyle().ItemSpacing.x - ImGui::GetFontSize() / 2,
                 box->y));
    return true;
  }
};

std::size_t plates_drawn(const av::ArmorPane& pane) {
  std::size_t count = 0;
  for (const auto& [mesh, plates] : pane.plate_tables) count += plates.size();
  return count;
}

TEST_F(ArmorListsWindow, HidesSolosResetsAndSwitchesSplashBoxesOnASampleShip) {
  ASSERT_NO_FATAL_FAILURE(open_armor_viewer());
  auto& viewer = armor_viewer();
  const auto& assets = ship_assets();
  // A ship with at least two armor zones and splash boxes.
  const std::vector<std::string> keys = ships_with_models();
  ASSERT_FALSE(keys.empty());
  av::ArmorPane* pane = nullptr;
  for (const std::string& key : keys) {
    app->handle_menu_action({quillhaven::state::palette::PaletteAction::ViewArmorForShip{key}});
    ASSERT_TRUE(until([&] {
      pane = viewer.pane(viewer.active_pane);
      return pane != nullptr && pane->loaded && pane->loaded->param_index == key;
    }));
    if (pane->loaded->zone_thicknesses.size() >= 2 && !pane->loaded->splash_box_groups.empty()) break;
  }
  ASSERT_GE(pane->loaded->zone_thicknesses.size(), 2U) << "no sample ship with two armor zones";
  ASSERT_FALSE(pane->loaded->splash_box_groups.empty()) << "no sample ship with splash boxes";
  const std::string first_zone = pane->loaded->zone_thicknesses[0].zone;
  const std::string second_zone = pane->loaded->zone_thicknesses[1].zone;
  draw(2);
  const std::size_t all_plates = plates_drawn(*pane);
  ASSERT_GT(all_plates, 0U);

  // The thickness legend opens over the strip's first buttons; it is not under test here.
  {
    auto lock = app->state->records->write();
    app->state->records->value().armor_viewer_defaults.show_legend = false;
  }

  // The strip's Armor button opens the lists: the zones, collapsed, under All and None.
  play_pointer();
  ASSERT_TRUE(click_strip_button("\uE40A Armor")) << "the strip's Armor button";
  ASSERT_TRUE(qh_test::drawn_text_centre("None")) << "the Armor pop-up";
  EXPECT_FALSE(qh_test::drawn_text_centre("Reset plates"));
  const auto first_box = box_before(first_zone);
  const auto second_box = box_before(second_zone);
  ASSERT_TRUE(first_box && second_box) << first_zone << ", " << second_zone;
  save(draw(1), "armor_lists_popup.png");

  // Pointing at a zone highlights it on the ship.
  point(qh_test::drawn_text_centre(second_zone), false);
  draw(3);
  ASSERT_TRUE(pane->highlight) << "the hovered zone is highlighted";
  EXPECT_EQ(pane->highlight->first, aw::HighlightTarget(aw::ZoneHighlight{second_zone}));
  save(draw(1), "armor_lists_hovered.png");

  // Unticking the first zone hides its plates, with one undo step.
  click(*first_box);
  for (const auto& material : pane->loaded->zone_thicknesses[0].materials) {
    EXPECT_EQ(pane->group_visibility.at({first_zone, material.material}), false) << material.material;
  }
  EXPECT_EQ(pane->undo_stack.size(), 1U);
  const std::size_t without_first = plates_drawn(*pane);
  EXPECT_LT(without_first, all_plates) << "the scene was rebuilt without the zone";
  save(draw(1), "armor_lists_zone_hidden.png");

  // Ctrl on the second zone's box leaves only that zone.
  click(*second_box, Button::Left, Modifier::Ctrl);
  for (const auto& zone : pane->loaded->zone_thicknesses) {
    for (const auto& material : zone.materials) {
      EXPECT_EQ(pane->group_visibility.at({zone.zone, material.material}), zone.zone == second_zone)
          << zone.zone << " " << material.material;
    }
  }
  EXPECT_EQ(pane->undo_stack.size(), 2U);
  save(draw(1), "armor_lists_solo.png");

  // All shows every zone again; a plate hidden afterwards brings Reset plates, which shows it again.
  ASSERT_TRUE(click_text("All"));
  EXPECT_EQ(plates_drawn(*pane), all_plates);
  // Opened, the second zone lists its materials by the game's texts, and a material of several
  // thicknesses lists its plates.
  const aw::MaterialThicknesses* layered = nullptr;
  for (const auto& material : pane->loaded->zone_thicknesses[1].materials) {
    if (!layered && material.thicknesses.size() >= 2) layered = &material;
  }
  ASSERT_TRUE(layered) << "no material of " << second_zone << " with two thicknesses";
  const std::string label =
      quillhaven::ui::inspector::report_texts::translate_ids_key(assets->provider.get(), layered->material);
  const std::string plate = quillhaven::armor_viewer::armor_lists::plate_thickness_text(layered->thicknesses.back());
  ASSERT_TRUE(open_section(second_zone)) << second_zone;
  ASSERT_TRUE(open_section(label)) << label;
  ASSERT_TRUE(click_text(plate)) << plate;
  EXPECT_EQ(pane->plate_visibility.at(aw::PlateKey{second_zone, layered->material, layered->thicknesses.back()}),
            false);
  EXPECT_LT(plates_drawn(*pane), all_plates) << "the plate left the scene";
  save(draw(1), "armor_lists_plate_hidden.png");
  ASSERT_TRUE(click_text("Reset plates")) << "plate overrides bring Reset plates";
  EXPECT_TRUE(pane->plate_visibility.empty());
  EXPECT_EQ(plates_drawn(*pane), all_plates);
  EXPECT_EQ(pane->undo_stack.size(), 5U);
  save(draw(1), "armor_lists_reset.png");

  // Away from the pop-up it closes; the Splash pop-up switches every box off and on.
  click(ImVec2(ImGui::GetIO().DisplaySize.x - 20, ImGui::GetIO().DisplaySize.y - 20));
  ASSERT_TRUE(click_strip_button("\uE1DA Splash")) << "the strip's Splash button";
  ASSERT_TRUE(click_text("None")) << "the Splash pop-up";
  EXPECT_FALSE(pane->show_splash_boxes);
  for (const auto& [name, on] : pane->splash_box_visibility) EXPECT_FALSE(on) << name;
  save(draw(1), "armor_lists_splash_none.png");
  ASSERT_TRUE(click_text("All"));
  EXPECT_TRUE(pane->show_splash_boxes);
  std::size_t boxes = 0;
  for (const auto& group : pane->loaded->splash_box_groups) boxes += group.box_names.size();
  EXPECT_EQ(pane->splash_box_visibility.size(), boxes);
  for (const auto& [name, on] : pane->splash_box_visibility) EXPECT_TRUE(on) << name;
  save(draw(1), "armor_lists_splash_all.png");
}

}  // namespace
