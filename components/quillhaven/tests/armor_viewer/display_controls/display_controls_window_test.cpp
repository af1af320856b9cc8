// The Hull pop-up's rows and the Display pop-up in the whole program, in a real window (llvmpipe under
// Xvfb) on the sample installation: hull parts shown and one hidden again, the hull made opaque and
// another level of detail loaded; then the Display pop-up opened with Ctrl+S, plate edges off, the
// waterline fainter, camera rings on with another profile and the Studio lighting. Writes PNGs.
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"

#include "../../support/armor_window.hpp"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;

class DisplayControlsWindow : public qh_test::ArmorWindow {
 protected:
  bool click(std::string_view text) {
    const auto at = qh_test::drawn_text_centre(text);
    EXPECT_TRUE(at) << text;
    if (at) ArmorWindow::click(*at);
    return at.has_value();
  }
  using ArmorWindow::click;
  // The checkbox left of a row's text.
  static ImVec2 box_of(ImVec2 text_centre, std::string_view text) {
    const float half = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x / 2;
    return {text_centre.x - half - ImGui::GetStyle().ItemInnerSpacing.x - ImGui::GetFrameHeight() / 2, text_centre.y};
  }
};

TEST_F(DisplayControlsWindow, HullRowsAndDisplayOptionsChangeTheShownShip) {
  ASSERT_NO_FATAL_FAILURE(open_armor_viewer());
  const std::string key = first_ship_with_model();
  ASSERT_FALSE(key.empty());
  ASSERT_TRUE(view_ship(key));
  av::ArmorPane& pane = active_pane();
  ASSERT_FALSE(pane.loaded->hull_mesh_names.empty()) << "the sample ship has hull parts";
  const std::string group =
      std::string(dovuzeruro::model_export::mesh_category_name(pane.loaded->hull_mesh_names.begin()->first));
  const std::string part = pane.loaded->hull_mesh_names.begin()->second.front();
  play_pointer();
  draw(2);

  // The Hull pop-up: every part shown, the first group opened and its first part hidden again.
  ASSERT_TRUE(click("Hull"));
  ASSERT_TRUE(click("All")) << "the pop-up's visibility row";
  EXPECT_TRUE(until([&] { return !pane.hull_mesh_ids.empty(); })) << "the hull went into the viewport";
  draw(2);
  // The group's name is drawn after "All" and the upgrade and module rows; its arrow is left of its box.
  const auto name = qh_test::drawn_text_centre(group, group == "Hull" ? 1 : 0);
  ASSERT_TRUE(name) << group;
  const ImVec2 box = box_of(*name, group);
  click(
      ImVec2(box.x - ImGui::GetFrameHeight() / 2 - ImGui::GetStyle().ItemSpacing.x - ImGui::GetFontSize() / 2, box.y));
  const auto part_text = qh_test::drawn_text_centre(part);
  ASSERT_TRUE(part_text) << "the opened group lists " << part;
  // The part under the pointer is highlighted on the ship.
  point(*part_text);
  draw(2);
  ASSERT_TRUE(pane.highlight) << "the hovered hull row is highlighted";
  EXPECT_EQ(pane.highlight->first, quillhaven::state::armor_viewer::HighlightTarget(
                                       quillhaven::state::armor_viewer::HullPartsHighlight{{part}}));
  save(draw(1), "display_controls_hull_group.png");
  const std::size_t shown_meshes = pane.hull_mesh_ids.size();
  click(box_of(*part_text, part));
  EXPECT_FALSE(pane.hull_part_visibility.at(part));
  EXPECT_LT(pane.hull_mesh_ids.size(), shown_meshes) << "the part left the viewport";
  ASSERT_TRUE(click("Opaque"));
  EXPECT_TRUE(pane.hull_opaque);
  save(draw(1), "display_controls_hull_popup.png");
  if (pane.loaded->lod_count > 1) {
    // The "1" right of "0 (highest)": other windows (the legend's "0-14 mm") draw ones too.
    const auto highest = qh_test::drawn_text_centre("(highest)");
    ASSERT_TRUE(highest) << "the level-of-detail row";
    std::optional<ImVec2> level_one;
    std::string seen;
    for (std::size_t skip = 0; !level_one; ++skip) {
      const auto one = qh_test::drawn_text_centre("1", skip);
      if (!one) break;
      seen += " (" + std::to_string(one->x) + "," + std::to_string(one->y) + ")";
      if (std::abs(one->y - highest->y) < ImGui::GetFontSize() && one->x > highest->x) level_one = one;
    }
    ASSERT_TRUE(level_one) << "level 1 beside the highest at " << highest->x << "," << highest->y << "; ones at"
                           << seen;
    click(*level_one);
    EXPECT_EQ(pane.hull_lod, 1U);
    EXPECT_TRUE(until([&] { return pane.loaded && pane.loaded->lod == 1; })) << "the hull was rebuilt at level 1";
  }
  click(ImVec2(5, ImGui::GetIO().DisplaySize.y - 5));
  save(draw(3), "display_controls_hull_done.png");

  // Ctrl+S opens the Display pop-up.
  ctrl('S');
  ASSERT_TRUE(qh_test::drawn_text_centre("Plate Edges")) << "Ctrl+S opened the display options";
  ASSERT_TRUE(click("Plate Edges"));
  EXPECT_FALSE(pane.show_plate_edges);
  // The waterline's slider is right of its "Opacity": a click near its left end makes it faint.
  const auto opacity = qh_test::drawn_text_centre("Opacity");
  ASSERT_TRUE(opacity);
  click(ImVec2(opacity->x + ImGui::CalcTextSize("Opacity").x / 2 + ImGui::GetStyle().ItemSpacing.x + 6, opacity->y));
  EXPECT_LT(pane.waterline_opacity, 0.2F);
  ASSERT_TRUE(click("Show camera rings"));
  EXPECT_TRUE(pane.show_camera_rings);
  ASSERT_FALSE(pane.loaded->cameras.empty()) << "the sample ship has camera profiles";
  const std::string profile = pane.loaded->cameras.back().first;
  ASSERT_TRUE(click(profile));
  EXPECT_EQ(pane.weapon_group, profile);
  EXPECT_FALSE(pane.camera_rings.empty()) << "the rings of the profile were drawn";
  save(draw(2), "display_controls_display_popup.png");
  ASSERT_TRUE(click("Studio"));
  EXPECT_EQ(pane.lighting.azimuth_deg, 120.0F);
  EXPECT_TRUE(pane.light_changed_at);
  EXPECT_EQ(pane.viewport.lighting.shininess, 48.0F) << "the viewport renders with the pane's lighting";
  save(draw(2), "display_controls_lighting.png");

  // Popped out into a window of its own: as wide as its rows, every label whole, Camera FOV as a share.
  ASSERT_TRUE(click("Pop out"));
  EXPECT_TRUE(pane.display_window_open);
  (void)draw(3);
  const ImGuiWindow* window =
      ImGui::FindWindowByID(ImHashStr(("###armor_display_window" + std::to_string(pane.id)).c_str()));
  ASSERT_NE(window, nullptr);
  const float right = window->Pos.x + window->Size.x - window->WindowPadding.x;
  for (const char* label : {"Camera FOV", "Camera height", "Light elevation", "Flat (ambient)", "Armor Opacity"}) {
    const auto at = qh_test::drawn_text_centre(label);
    ASSERT_TRUE(at) << label;
    EXPECT_LE(at->x + ImGui::CalcTextSize(label).x / 2, right + 0.5F) << label << " is cut";
  }
  EXPECT_TRUE(qh_test::drawn_text_centre("0%")) << "Camera FOV at the profile's narrowest";
  save(draw(1), "display_controls_popped_out.png");
}

}  // namespace
