// The armor tab's control strip in the whole program in a real window on the sample installation: a ship
// opened, its strip and the thickness legend shown, Trajectory switched by a click and by Ctrl+T, the
// Display pop-up opened by Ctrl+S, the roll slider dragged. Writes PNGs.
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"

#include "quillhaven/armor_viewer/tab/pane_dock.hpp"

#include "../../support/armor_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;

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

  // The roll slider left of its value and label, dragged to its right end.
  EXPECT_TRUE(qh_test::drawn_text_centre("Roll"));
  const auto value = qh_test::drawn_text_centre("0.0\u00B0");
  ASSERT_TRUE(value);
  const float frame_right = value->x - ImGui::CalcTextSize("0.0\u00B0").x / 2 - ImGui::GetStyle().ItemInnerSpacing.x;
  const ImVec2 start(frame_right - 60, value->y);
  point(start);
  (void)draw(1);
  point(start, true);
  (void)draw(1);
  for (int i = 1; i <= 4; ++i) {
    point(ImVec2(start.x + 15.0F * static_cast<float>(i), start.y), true);
    (void)draw(1);
  }
  point(ImVec2(frame_right, start.y));
  (void)draw(2);
  EXPECT_GT(pane.viewport.roll, 0.1F) << "rolled to starboard";
  point(ImVec2(-1, -1));
  save(draw(3), "control_strip_rolled.png");
}

// Two panes side by side with trajectory mode on: each strip wraps onto a second row, so nothing is cut.
// The pop-ups close on Escape and on a click elsewhere, which also reaches what it lands on. The legend,
// stored beyond the window's corner, opens over the panes and stays there when the window shrinks.
TEST_F(ControlStripWindow, SplitPanesShowTheWholeStripAndThePopUpsAndLegendBehave) {
  ASSERT_NO_FATAL_FAILURE(open_armor_viewer());
  auto& viewer = armor_viewer();
  const auto keys = ships_with_models();
  ASSERT_GE(keys.size(), 2U);
  {
    auto lock = app->state->records->write();
    auto& defaults = app->state->records->value().armor_viewer_defaults;
    defaults.show_legend = true;
    defaults.legend_pos = std::pair{1400.0F, 880.0F};
  }
  ASSERT_TRUE(view_ship(keys[0]));
  const av::PaneId first = viewer.active_pane;
  const quillhaven::state::armor_viewer::ArmorViewerDefaults defaults;
  const av::PaneId second = quillhaven::armor_viewer::tab::open_compare_split(
      viewer, quillhaven::armor_viewer::tab::compare_split_request(active_pane(), keys[1], keys[1]), defaults,
      ship_assets());
  ASSERT_TRUE(until([&] { return viewer.pane(second)->loaded.has_value(); }));
  viewer.pane(first)->trajectory_mode = true;
  viewer.pane(second)->trajectory_mode = true;
  play_pointer();
  (void)draw(3);
  // Where the pane (0 left, 1 right) shows `label`: its first place inside the pane.
  const auto in_pane = [&](std::string_view label, std::size_t pane) -> std::optional<ImVec2> {
    const auto& node = viewer.dock.surfaces[0].tree.nodes[1 + pane].leaf.viewport;
    for (std::size_t skip = 0; skip < 12; ++skip) {
      const auto at = qh_test::drawn_text_centre(label, skip);
      if (!at) return std::nullopt;
      if (at->x > node.min.x && at->x < node.max.x && at->y > node.min.y && at->y < node.max.y) return at;
    }
    return std::nullopt;
  };
  for (const char* label :
       {"Armor", "Display", "Export", "Pen Check", "Trajectory [ON]", "Continue past ricochet", "Roll"}) {
    for (std::size_t pane = 0; pane < 2; ++pane) {
      const auto at = in_pane(label, pane);
      ASSERT_TRUE(at) << label << " in pane " << pane;
      const auto& node = viewer.dock.surfaces[0].tree.nodes[1 + pane].leaf.viewport;
      EXPECT_LE(at->x + ImGui::CalcTextSize(label).x / 2, node.max.x) << label << " in pane " << pane;
    }
  }
  EXPECT_GT(in_pane("Roll", 0)->y, in_pane("Armor", 0)->y) << "on a further row";

  const float sidebar_edge = viewer.dock.surfaces[0].tree.nodes[1].leaf.viewport.min.x;
  const auto legend = [] { return ImGui::FindWindowByName("###armor_legend_global"); };
  ASSERT_NE(legend(), nullptr);
  EXPECT_GE(legend()->Pos.x + 1, sidebar_edge - 10) << "not over the ship list";
  EXPECT_LE(legend()->Pos.x + legend()->Size.x, ImGui::GetIO().DisplaySize.x);
  EXPECT_LE(legend()->Pos.y + legend()->Size.y, ImGui::GetIO().DisplaySize.y);
  save(draw(1), "control_strip_split_panes.png");

  // Escape closes the Armor pop-up; a click on Show Hidden while it is open closes it and shows the panels.
  click(*in_pane("Armor", 0));
  (void)draw(2);
  EXPECT_TRUE(qh_test::drawn_text_centre("Reset plates") || qh_test::drawn_text_centre("None"));
  save(draw(1), "control_strip_armor_popup.png");
  screen->send_key(256, 1, 0);  // Escape, pressed and let go
  (void)draw(1);
  screen->send_key(256, 0, 0);
  (void)draw(2);
  EXPECT_FALSE(qh_test::drawn_text_centre("None")) << "Escape closed it";
  click(*in_pane("Display", 0));
  (void)draw(2);
  ASSERT_TRUE(qh_test::drawn_text_centre("Save as defaults"));
  click(*in_pane("Show Hidden", 1));
  EXPECT_TRUE(viewer.pane(second)->show_hidden) << "the click that closed the pop-up was not lost";
  EXPECT_FALSE(viewer.pane(first)->show_hidden);
  EXPECT_FALSE(qh_test::drawn_text_centre("Save as defaults"));

  // The window made small: the legend comes along, inside it.
  screen->set_size(1024, 700);
  point(ImVec2(-1, -1));
  (void)draw(4);
  EXPECT_LE(legend()->Pos.x + legend()->Size.x, 1024.0F);
  EXPECT_LE(legend()->Pos.y + legend()->Size.y, 700.0F);
  EXPECT_GE(legend()->Pos.x + 1, viewer.dock.surfaces[0].tree.nodes[1].leaf.viewport.min.x - 10);
  save(draw(1), "control_strip_small_window.png");
}

}  // namespace
