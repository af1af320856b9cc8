// The armor viewer's 3D view in the whole program, in a real window (llvmpipe under Xvfb) on the sample
// installation: a chosen ship drawn with its armor, plate edges, waterline and ship centre, turned by a
// drag, a plate found under the pointer and hidden by a click, the light indicator after a lighting
// change, the display window, a camouflage chosen in the Hull drop-down and the game camera's view.
// Writes PNGs.
#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"

#include "../support/armor_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <optional>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;

using ArmorPaneWindow = qh_test::ArmorWindow;

TEST_F(ArmorPaneWindow, ShowsTurnsAndPicksTheChosenShip) {
  ASSERT_NO_FATAL_FAILURE(open_armor_viewer());
  const std::string key = first_ship_with_model();
  ASSERT_FALSE(key.empty());
  ASSERT_TRUE(view_ship(key));
  av::ArmorPane& pane = active_pane();
  pane.show_ship_center = true;
  pane.show_gaps = true;
  draw(1);
  ASSERT_FALSE(pane.plate_tables.empty()) << "the armor went into the viewport";
  EXPECT_FALSE(pane.viewport.meshes.empty());
  EXPECT_TRUE(pane.hull_mesh_ids.empty()) << "the hull parts start hidden (hull_all_visible is off)";
  ASSERT_TRUE(pane.viewport.target) << "the view was rendered";
  save(draw(3), "armor_pane_ship.png");

  // A plate under the pointer: sweep the window until the pane reports one.
  play_pointer();
  const std::optional<ImVec2> over_plate = find_plate(pane);
  ASSERT_TRUE(over_plate) << "no plate under any point of the window";
  EXPECT_TRUE(pane.hover_highlight) << "the hovered plate is highlighted";
  save(draw(2), "armor_pane_hovered.png");

  // A click there hides it, with an undo step.
  click(*over_plate);
  EXPECT_EQ(pane.undo_stack.size(), 1U);
  ASSERT_EQ(pane.plate_visibility.size(), 1U);
  EXPECT_FALSE(pane.plate_visibility.begin()->second);
  save(draw(2), "armor_pane_plate_hidden.png");

  // A drag to the left turns the ship.
  const float yaw = pane.viewport.camera.yaw;
  point(over_plate, true);
  draw(1);
  for (int i = 1; i <= 6; ++i) {
    point(ImVec2(over_plate->x - 20.0F * static_cast<float>(i), over_plate->y), true);
    draw(1);
  }
  point(ImVec2(over_plate->x - 120.0F, over_plate->y), false);
  draw(1);
  EXPECT_GT(pane.viewport.camera.yaw, yaw + 0.1F) << "dragging left turns the camera";
  EXPECT_EQ(pane.undo_stack.size(), 1U) << "a drag is no click";
  point(std::nullopt, false);
  save(draw(3), "armor_pane_turned.png");

  // Turning the light shows where it comes from, for a while.
  pane.lighting.azimuth_deg = 60;
  pane.light_changed_at = std::chrono::steady_clock::now();
  draw(1);
  EXPECT_EQ(pane.light_indicator_meshes.size(), 1U);
  save(draw(2), "armor_pane_light.png");
  pane.light_changed_at = std::chrono::steady_clock::now() - std::chrono::seconds(6);
  draw(1);
  EXPECT_TRUE(pane.light_indicator_meshes.empty()) << "gone five seconds after the change";

  // The strip's Display pop-up pops the display settings out into the pane's own window.
  const auto display_button = qh_test::drawn_text_centre("Display");
  ASSERT_TRUE(display_button) << "the strip's Display button";
  click(*display_button);
  const auto pop_out = qh_test::drawn_text_centre("Pop out");
  ASSERT_TRUE(pop_out) << "the display pop-up";
  save(draw(1), "armor_pane_display_popup.png");
  click(*pop_out);
  point(std::nullopt, false);
  ASSERT_TRUE(pane.display_window_open);
  draw(2);
  EXPECT_TRUE(qh_test::drawn_text_centre("Display - ")) << "the pane's display window";
  save(draw(1), "armor_pane_display.png");
  pane.display_window_open = false;

  // The Hull drop-down: show every hull part, then choose the first camouflage of the list.
  ASSERT_FALSE(pane.loaded->camo_scheme_infos.empty()) << "the sample ship has camouflages";
  for (auto& [name, shown] : pane.hull_part_visibility) shown = true;
  draw(1);
  const auto hull = qh_test::drawn_text_centre("Hull");
  ASSERT_TRUE(hull) << "the strip's Hull drop-down";
  click(*hull);
  const auto stock = qh_test::drawn_text_centre("Stock (none)");
  ASSERT_TRUE(stock) << "the drop-down opened on its camouflage chooser";
  save(draw(1), "armor_pane_hull_menu.png");
  const ImVec2 first{stock->x, stock->y + ImGui::GetTextLineHeightWithSpacing()};
  click(first);
  ASSERT_TRUE(pane.selected_camo) << "the first scheme was chosen";
  point(std::nullopt, false);
  ASSERT_TRUE(until([&] { return !pane.pending_camo_decode && pane.loaded && pane.loaded->camo_composite; }))
      << "the camouflage was decoded and put on the hull";
  EXPECT_FALSE(pane.hull_mesh_ids.empty());
  save(draw(3), "armor_pane_camo.png");

  // The game camera's view of the weapon group: from its camera ellipse down at the water, with the aim
  // marker where the line of sight meets it.
  ASSERT_FALSE(pane.loaded->cameras.empty()) << "the sample ship has game cameras";
  pane.weapon_group = pane.loaded->cameras.front().first;
  pane.camera_perspective = true;
  draw(2);
  EXPECT_EQ(pane.aim_marker_meshes.size(), 1U);
  EXPECT_FLOAT_EQ(pane.viewport.camera.near, 0.05F);
  save(draw(2), "armor_pane_perspective.png");
}

}  // namespace
