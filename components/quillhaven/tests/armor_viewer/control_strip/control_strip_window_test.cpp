// The armor tab's control strip in the whole program in a real window on the sample installation: a ship
// opened, its strip and the thickness legend shown, Trajectory switched by a click and by Ctrl+T, the
// Display pop-up opened by Ctrl+S, the roll slider dragged. Writes PNGs.
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"

#include "../../support/armor_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>

namespace {

namespace av = quillhaven::armor_viewer_state;

using ControlStripWindow = qh_test::ArmorWindow;

TEST_F(ControlStripWindow, TheStripSwitchesModesOpensTheDisplayPopUpAndRollsTheShip) {
  ASSERT_NO_FATAL_FAILURE(open_armor_viewer());
  auto& viewer = armor_viewer();
  const std::string key = first_ship_with_model();
  ASSERT_FALSE(key.empty());
  ASSERT_TRUE(view_ship(key));
  av::ArmorPane& pane = active_pane();
  play_pointer();

  (void)draw(3);
  for (const char* label : {"Armor", "Show Hidden", "Gaps", "Display", "Export", "Pen Check", "Trajectory", "Roll"})
    EXPECT_TRUE(qh_test::drawn_text_centre(label)) << label;
  EXPECT_FALSE(qh_test::drawn_text_centre("not available")) << "no stand-in left in the strip";
  EXPECT_TRUE(qh_test::drawn_text_centre("Armor Thickness")) << "the legend window";
  EXPECT_TRUE(qh_test::drawn_text_centre("0-14 mm"));
  EXPECT_TRUE(qh_test::drawn_text_centre("400+ mm"));
  save(draw(1), "control_strip_ship.png");

  ASSERT_TRUE(click_text("Trajectory"));
  EXPECT_TRUE(pane.trajectory_mode);
  EXPECT_TRUE(viewer.analysis_open) << "the Analysis window comes up with its Trajectory tab";
  (void)draw(2);
  EXPECT_TRUE(qh_test::drawn_text_centre("Trajectory [ON]"));
  EXPECT_TRUE(qh_test::drawn_text_centre("Continue past ricochet"));
  save(draw(1), "control_strip_trajectory_on.png");

  point(ImVec2(-1, -1));
  ctrl('T');
  EXPECT_FALSE(pane.trajectory_mode) << "Ctrl+T switches it off";
  EXPECT_TRUE(qh_test::drawn_text_centre("Trajectory"));
  EXPECT_FALSE(qh_test::drawn_text_centre("Trajectory [ON]"));

  ctrl('S');
  (void)draw(1);
  EXPECT_TRUE(qh_test::drawn_text_centre("Save as defaults")) << "Ctrl+S opened the Display pop-up";
  EXPECT_TRUE(qh_test::drawn_text_centre("Pop out"));
  save(draw(1), "control_strip_display_popup.png");
  ctrl('S');
  (void)draw(1);
  EXPECT_FALSE(qh_test::drawn_text_centre("Save as defaults")) << "and closed it";

  // The roll slider left of its label, dragged to its right end.
  const auto roll = qh_test::drawn_text_centre("Roll");
  ASSERT_TRUE(roll);
  point(ImVec2(roll->x - 80, roll->y));
  (void)draw(1);
  point(ImVec2(roll->x - 80, roll->y), true);
  (void)draw(1);
  for (int i = 1; i <= 4; ++i) {
    point(ImVec2(roll->x - 80 + 15.0F * static_cast<float>(i), roll->y), true);
    (void)draw(1);
  }
  point(ImVec2(roll->x - 20, roll->y));
  (void)draw(2);
  EXPECT_GT(pane.viewport.roll, 0.1F) << "rolled to starboard";
  point(ImVec2(-1, -1));
  save(draw(3), "control_strip_rolled.png");
}

}  // namespace
