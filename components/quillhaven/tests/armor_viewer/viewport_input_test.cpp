// The pointer on a pane's ship, headless: ring distances, plate hover and clicks with undo, the plate
// context menu and the roll slider.
#include "quillhaven/armor_viewer/viewport_input.hpp"
#include "quillhaven/viewport_3d/camera.hpp"

#include "../support/drawn_text.hpp"
#include "../support/headless_imgui.hpp"
#include "../support/slider_grabs.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer;
using namespace quillhaven::state::armor_viewer;
using armor_common::armor_viewer_state::ArmorPane;
namespace mx = dovuzeruro::model_export;

const viewport_3d::ScreenRect kRect{{0, 0}, {200, 200}};

// Looking straight down (nearly) on the origin from 10 units.
viewport_3d::Viewport3d top_view() {
  viewport_3d::Viewport3d viewport;
  viewport.camera.target = {0, 0, 0};
  viewport.camera.yaw = 0;
  viewport.camera.pitch = viewport_3d::kMaxPitch;
  viewport.camera.distance = 10;
  return viewport;
}

TEST(CameraRingHover, NearestRingOnScreen) {
  const viewport_3d::Viewport3d viewport = top_view();
  const std::vector<CameraRing> rings = {
      {"outer", 3, 3, {0, 0, 0}, 0}, {"inner", 1, 1, {0, 0, 0}, 0}, {"inner again", 1, 1, {0, 0, 0}, 0}};
  // The inner ring's right-most point.
  const auto on_inner = viewport_3d::project_to_screen(viewport.camera, {1, 0, 0}, kRect);
  ASSERT_TRUE(on_inner);
  const auto nearest = nearest_camera_ring(rings, viewport, kRect, *on_inner);
  ASSERT_TRUE(nearest);
  EXPECT_EQ(nearest->ring, 1U) << "equal distances keep the earlier ring";
  EXPECT_LT(nearest->distance, 0.5F);
  const auto beside = nearest_camera_ring(rings, viewport, kRect, {on_inner->x + 6, on_inner->y});
  EXPECT_NEAR(beside->distance, 6, 0.3F);

  // A ring wholly behind the camera has no usable segment.
  const std::vector<CameraRing> behind = {{"behind", 1, 1, {0, 50, 0}, 0}};
  const auto far = nearest_camera_ring(behind, viewport, kRect, *on_inner);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->distance, std::numeric_limits<float>::max());
  EXPECT_FALSE(nearest_camera_ring({}, viewport, kRect, *on_inner));
}

// A pane with one pickable plate (two triangles over x, z in -1..1) and its table; no GPU buffers.
ArmorPane pane_with_plate() {
  ArmorPane pane = ArmorPane::create(1, {});
  pane.viewport = top_view();
  pane.viewport.pick_meshes[5] = {{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}, {0, 1, 2, 0, 2, 3}};
  pane.viewport.meshes[5].visible = true;
  mx::PlateInfo plate;
  plate.zone = "Cit";
  plate.material_name = "steel";
  plate.thickness = 12.35F;
  pane.plate_tables = {{5, {plate, plate}}};
  return pane;
}

ViewportResponse hovering(ImGuiID id, viewport_3d::ScreenPoint at) {
  ViewportResponse response;
  response.rect = kRect;
  response.id = id;
  response.hovered = true;
  response.pointer = at;
  return response;
}

TEST(ViewportInput, ClicksHideAndShowTheHoveredPlate) {
  qh_test::HeadlessImGui gui;
  ArmorPane pane = pane_with_plate();
  const PlateKey key{"Cit", "steel", 124};
  bool changed = false;
  ViewportResponse response = hovering(42, kRect.centre());
  gui.frame([&] { changed = handle_viewport_input(response, pane, nullptr, true, nullptr); });
  EXPECT_FALSE(changed);
  ASSERT_TRUE(pane.hovered_plate);
  EXPECT_EQ(pane.hovered_plate->zone, "Cit");

  response.clicked_primary = true;
  gui.frame([&] { changed = handle_viewport_input(response, pane, nullptr, true, nullptr); });
  EXPECT_TRUE(changed);
  EXPECT_EQ(pane.plate_visibility.at(key), false) << "12.35 mm is 124 tenths";
  EXPECT_EQ(pane.undo_stack.size(), 1U);
  EXPECT_TRUE(pane.undo_stack[0].plate_visibility.empty()) << "the snapshot is taken before the change";
  gui.frame([&] { changed = handle_viewport_input(response, pane, nullptr, true, nullptr); });
  EXPECT_EQ(pane.plate_visibility.at(key), true) << "a hidden plate is shown again";
  EXPECT_EQ(pane.undo_stack.size(), 2U);

  // In trajectory or splash mode a click changes nothing, but the hover still works.
  pane.hovered_plate.reset();
  gui.frame([&] { changed = handle_viewport_input(response, pane, nullptr, false, nullptr); });
  EXPECT_FALSE(changed);
  EXPECT_EQ(pane.undo_stack.size(), 2U);
  EXPECT_TRUE(pane.hovered_plate);

  // Empty space over the viewport clears the hover; outside the viewport keeps it.
  response.clicked_primary = false;
  response.pointer = viewport_3d::ScreenPoint{2, 2};
  gui.frame([&] { handle_viewport_input(response, pane, nullptr, true, nullptr); });
  EXPECT_FALSE(pane.hovered_plate);
  pane.hovered_plate = pane.plate_tables[0].second[0];
  response.hovered = false;
  gui.frame([&] { handle_viewport_input(response, pane, nullptr, true, nullptr); });
  EXPECT_TRUE(pane.hovered_plate);
}

TEST(ViewportInput, SecondaryClickKeepsTheMenuTarget) {
  qh_test::HeadlessImGui gui;
  ArmorPane pane = pane_with_plate();
  ViewportResponse response = hovering(42, kRect.centre());
  response.clicked_secondary = true;
  int tooltips = 0;
  const auto draw = [&] {
    qh_test::in_plain_window(
        [&] { handle_viewport_input(response, pane, nullptr, true, [&](const mx::PlateInfo&) { ++tooltips; }); });
  };
  gui.frame(draw);
  ASSERT_TRUE(pane.context_plate);
  EXPECT_EQ(*pane.context_plate, (PlateKey{"Cit", "steel", 124}));
  response.clicked_secondary = false;
  const int before = tooltips;
  gui.frame(draw);
  EXPECT_TRUE(pane.context_plate) << "kept while the menu is open";
  EXPECT_EQ(tooltips, before) << "no tooltip while the menu is open";

  // A secondary click on empty space closes nothing open and leaves no target.
  ArmorPane other = pane_with_plate();
  ViewportResponse empty = hovering(43, {2, 2});
  empty.clicked_secondary = true;
  gui.frame([&] { handle_viewport_input(empty, other, nullptr, true, nullptr); });
  EXPECT_FALSE(other.context_plate);
}

TEST(PlateContextMenu, EntriesPushUndoAndChangeTheMaps) {
  qh_test::HeadlessImGui gui;
  armor_common::armor_viewer_state::GroupVisibility groups;
  armor_common::armor_viewer_state::PlateVisibility plates{{{"Bow", "steel", 190}, false},
                                                           {{"Bow", "steel", 250}, true}};
  const PlateKey key{"Cit", "steel", 1235};
  int undos = 0;
  bool changed = false;
  const auto menu = [&] {
    qh_test::in_plain_window([&] {
      plate_context_menu(
          {"Cit", "steel"}, groups, plates, [&] { ++undos; }, key, 123.5F, "Steel ##x", changed);
    });
  };
  // The first entry sits at the window's padding: Hide the plate.
  gui.click(menu, ImVec2(12, 12));
  EXPECT_TRUE(changed);
  EXPECT_EQ(undos, 1);
  EXPECT_EQ(plates.at(key), false);
  // Now it reads Show: clicking shows it again.
  changed = false;
  gui.click(menu, ImVec2(12, 12));
  EXPECT_EQ(plates.at(key), true);
  EXPECT_EQ(undos, 2);
  // The second entry shows all hidden plates: every entry goes, true ones too.
  float frame_step = 0;
  float separator = 0;
  gui.frame([&] {
    frame_step = ImGui::GetFrameHeightWithSpacing();
    separator = ImGui::GetStyle().ItemSpacing.y + 1;
  });
  const float second = 12 + frame_step;
  gui.click(menu, ImVec2(12, second));
  EXPECT_TRUE(plates.empty());
  EXPECT_EQ(undos, 3);
  // With nothing hidden the second entry is gone; below the separator: Disable the group.
  const float disable = 12 + frame_step + separator;
  gui.click(menu, ImVec2(12, disable));
  EXPECT_EQ(groups.at(PlateGroup{"Cit", "steel"}), false);
  EXPECT_EQ(undos, 4);
}

TEST(PlateContextMenu, EntriesReadAsTheGameSaysThem) {
  qh_test::HeadlessImGui gui;
  armor_common::armor_viewer_state::GroupVisibility groups;
  armor_common::armor_viewer_state::PlateVisibility plates{{{"Bow", "Belt", 126}, false},
                                                           {{"Bow", "Belt", 190}, false},
                                                           {{"Cit", "Deck", 40}, false},
                                                           {{"Cit", "Deck", 50}, true}};
  bool changed = false;
  struct Case {
    PlateKey key;
    std::string_view entry;
  };
  // Whole millimetres with halves to the even neighbour; the count is of hidden plates only.
  const Case cases[] = {
      {{"Bow", "Belt", 254}, "Hide 25 mm Belt"},
      {{"Bow", "Belt", 125}, "Hide 12 mm Belt"},
      {{"Bow", "Belt", 126}, "Show 13 mm Belt"},
  };
  for (const Case& c : cases) {
    const auto menu = [&] {
      qh_test::in_plain_window([&] {
        plate_context_menu({c.key.zone, c.key.material}, groups, plates, {}, c.key,
                           static_cast<float>(c.key.thickness_tenths) / 10.0F, "Belt", changed);
      });
    };
    gui.frame(menu);
    EXPECT_TRUE(qh_test::drawn_text_centre(c.entry)) << c.entry;
    EXPECT_TRUE(qh_test::drawn_text_centre("Show all hidden plates (3)")) << c.entry;
    EXPECT_TRUE(qh_test::drawn_text_centre("Disable Belt")) << c.entry;
  }
  EXPECT_FALSE(changed);
}

TEST(CameraRoll, SliderWritesRadiansAndReportsMoves) {
  qh_test::HeadlessImGui gui;
  qh_test::mark_slider_grabs();
  viewport_3d::Viewport3d viewport;
  viewport.needs_redraw = false;
  bool moved = true;
  float width = 0;
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      width = ImGui::CalcItemWidth();
      moved = camera_roll_control_ui(viewport);
    });
  });
  EXPECT_FALSE(moved);
  EXPECT_EQ(viewport.roll, 0.0F);
  EXPECT_FALSE(viewport.needs_redraw);
  // The roll stands beside the slider, then its label: the grab in the middle covers none of it.
  const auto covered = qh_test::grab_covers("0.0\u00B0");
  ASSERT_TRUE(covered);
  EXPECT_FALSE(*covered);
  EXPECT_TRUE(qh_test::drawn_text_start("Roll"));
  // Pressing at the right end of the slider's frame, left of the widest value, sets the largest roll.
  const float frame_end = 8 + width - ImGui::CalcTextSize("-25.0\u00B0").x - ImGui::GetStyle().ItemInnerSpacing.x;
  gui.frame([&] { qh_test::in_plain_window([&] { moved = camera_roll_control_ui(viewport); }); },
            ImVec2(frame_end - 2, 12), true);
  EXPECT_TRUE(moved);
  EXPECT_NEAR(viewport.roll, 25 * 0.017453292F, 1e-4F);
  EXPECT_TRUE(viewport.needs_redraw);
}

}  // namespace
