// The armor viewer's shots and analysis in the whole program, in a real window (llvmpipe under Xvfb) on
// the sample installation: the penetration check in a plate's tooltip, shots fired in trajectory mode
// (Shift adds one), the plates a shot crossed isolated and shown again when the shots go, the splash
// test, and the analysis window's Splash tab. Writes PNGs.
#include "quillhaven/armor_viewer/analysis_window/analysis_window.hpp"
#include "quillhaven/armor_viewer/analysis/analysis_hookup.hpp"
#include "quillhaven/armor_viewer/pane_view.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/armor_viewer/tab/pane_dock.hpp"

#include "../../support/armor_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;
namespace aw = quillhaven::armor_viewer::analysis;

using ArmorShotsWindow = qh_test::ArmorWindow;

TEST_F(ArmorShotsWindow, ChecksFiresIsolatesAndSplashesOnASampleShip) {
  ASSERT_NO_FATAL_FAILURE(open_armor_viewer());
  auto& viewer = armor_viewer();

  // A sample ship with a model, compared against every sample ship that has main-battery shells.
  const std::string key = first_ship_with_model();
  compare_ships_with_shells();
  ASSERT_FALSE(key.empty());
  ASSERT_FALSE(viewer.compare_ships.empty()) << "no sample ship with main-battery shells";
  ASSERT_TRUE(view_ship(key));
  av::ArmorPane& pane = active_pane();
  draw(3);

  // A plate under the pointer shows the penetration check of the compared ships.
  play_pointer();
  const std::optional<ImVec2> over_plate = find_plate(pane);
  ASSERT_TRUE(over_plate) << "no plate under any point of the window";
  save(draw(3), "armor_pen_check_tooltip.png");

  // Trajectory mode: a click fires a shot through the plates behind the pointer, Shift adds a second. The
  // mode's controls may take another row of the strip, so the plate is looked for again.
  pane.trajectory_mode = true;
  const std::optional<ImVec2> aim = find_plate(pane);
  ASSERT_TRUE(aim) << "no plate under any point of the window in trajectory mode";
  click(*aim);
  ASSERT_EQ(pane.trajectories.size(), 1U);
  EXPECT_FALSE(pane.trajectories[0].plates.empty());
  EXPECT_TRUE(pane.plate_visibility.empty()) << "a click in trajectory mode hides nothing";
  click(*aim, Button::Left, Modifier::Shift);
  ASSERT_EQ(pane.trajectories.size(), 2U);
  EXPECT_EQ(pane.trajectories[1].color_slot, 1U);

  // Isolating the first shot's plates leaves only what it crossed; clearing the shots shows everything.
  quillhaven::armor_viewer::GpuPaneScene scene([this] { return app->state->viewport_3d_renderer; });
  aw::AnalysisPanelOutput isolate;
  isolate.plate_isolation = {{0, true}};
  EXPECT_TRUE(aw::apply_analysis_output(pane, isolate, viewer.compare_ships, scene, {}));
  EXPECT_FALSE(pane.group_visibility.empty());
  point(ImVec2(2, 2), false);
  save(draw(3), "armor_isolated_plates.png");
  aw::AnalysisPanelOutput clear;
  clear.clear_all = true;
  EXPECT_TRUE(aw::apply_analysis_output(pane, clear, viewer.compare_ships, scene, {}));
  EXPECT_TRUE(pane.trajectories.empty());
  EXPECT_TRUE(pane.group_visibility.empty() && pane.plate_visibility.empty());
  save(draw(3), "armor_isolation_cleared.png");

  // Splash mode: a click on the ship records the splash test there.
  pane.trajectory_mode = false;
  pane.splash_mode = true;
  const std::optional<ImVec2> splash_at = find_plate(pane);
  ASSERT_TRUE(splash_at) << "no plate under any point of the window in splash mode";
  click(*splash_at);
  EXPECT_TRUE(pane.splash_result) << "without an HE or SAP shell the cube has size 0";

  // The analysis window shows the splash test on its Splash tab.
  viewer.analysis_open = true;
  quillhaven::armor_viewer::tab::show_analysis_sub_tab(viewer.analysis_dock,
                                                       quillhaven::armor_viewer::analysis_window::kSplashTab);
  point(ImVec2(2, 2), false);
  save(draw(3), "armor_analysis_window.png");
  EXPECT_TRUE(viewer.analysis_open);
  point(std::nullopt, false);
}

}  // namespace
