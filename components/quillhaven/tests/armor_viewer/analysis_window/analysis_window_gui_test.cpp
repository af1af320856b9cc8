// The window "Analysis" in the whole program, in a real window (llvmpipe under Xvfb) on the sample
// installation: a ship found by a folded search joins the comparison, IFHE is switched on, a shot fired in
// trajectory mode lists its plates and shell outcomes, and the shot's range slider re-fires it. Writes PNGs.
#include "quillhaven/armor_viewer/analysis_window/analysis_window.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/armor_viewer/tab/pane_dock.hpp"

#include "../../support/armor_window.hpp"
#include "../../support/slider_grabs.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;
namespace aw = quillhaven::armor_viewer::tab;
using dovuzeruro::ballistics::AmmoType;

using AnalysisWindowInProgram = qh_test::ArmorWindow;

TEST_F(AnalysisWindowInProgram, ComparesAShipAndListsWhatItsShellsDoAlongAShot) {
  ASSERT_NO_FATAL_FAILURE(open_armor_viewer());
  auto& viewer = armor_viewer();
  const auto& assets = ship_assets();

  // A sample ship with a model to shoot at, and one with an AP shell to compare.
  const std::string key = first_ship_with_model();
  std::optional<quillhaven::state::palette::ShipEntry> gunner;
  for (const auto& nation : viewer.ship_catalog->nations) {
    for (const auto& group : nation.classes) {
      for (const auto& ship : group.ships) {
        const auto param = assets->provider->game_param_by_index(ship.identifier);
        if (gunner || !param) continue;
        const auto entry = quillhaven_viewmodel::armor::pen_check_ship(*assets->provider, (*param)->name);
        if (entry &&
            std::ranges::any_of(entry->shells, [](const auto& s) { return s.ammo_type.kind == AmmoType::Kind::AP; }))
          gunner = ship;
      }
    }
  }
  ASSERT_FALSE(key.empty());
  ASSERT_TRUE(gunner) << "no sample ship with an AP shell";
  ASSERT_TRUE(view_ship(key));
  av::ArmorPane& pane = active_pane();

  // Pen Check: the window opens on its Ships tab.
  viewer.analysis_open = true;
  aw::show_analysis_sub_tab(viewer.analysis_dock, quillhaven::armor_viewer::analysis_window::kShipsTab);
  draw(2);
  // It opens clear of the ship list and the control strip, inside the screen.
  const ImGuiWindow* window = ImGui::FindWindowByName("Analysis###analysis_panel");
  ASSERT_NE(window, nullptr);
  const ImRect placed = window->Rect();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  EXPECT_TRUE(ImRect(ImVec2(0, 0), display).Contains(placed));
  for (const char* uncovered : {"Germany", "Pen Check"}) {
    const auto at = qh_test::drawn_text_centre(uncovered);
    ASSERT_TRUE(at) << uncovered;
    EXPECT_FALSE(placed.Contains(*at)) << uncovered << " lies under the window";
  }
  save(draw(1), "analysis_opened.png");
  ImGui::SetWindowPos("Analysis###analysis_panel", ImVec2(display.x - 430, 60));
  play_pointer();

  // The search, typed in capitals, is folded; the candidate's button adds the ship.
  std::string typed = gunner->display_name;
  for (char& c : typed) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  viewer.compare_search = typed;
  const std::string button =
      std::string(quillhaven::state::palette::tier_numeral(gunner->tier)) + " " + gunner->display_name;
  ASSERT_TRUE(click_text(button)) << button;
  ASSERT_EQ(viewer.compare_ships.size(), 1U);
  EXPECT_EQ(viewer.compare_ships[0].display_name, gunner->display_name);
  EXPECT_EQ(viewer.compare_version, 1U);
  EXPECT_TRUE(viewer.compare_search.empty());
  ASSERT_TRUE(click_text("IFHE (+25% HE penetration)"));
  EXPECT_TRUE(viewer.ifhe);
  save(draw(2), "analysis_ships_tab.png");

  // Trajectory mode: a click on the ship, left of the window, fires a shot.
  pane.trajectory_mode = true;
  const std::optional<ImVec2> over_plate = find_plate(pane, 6, 16, 2, 16);
  ASSERT_TRUE(over_plate) << "no plate under any point left of the window";
  click(*over_plate);
  ASSERT_EQ(pane.trajectories.size(), 1U);
  aw::show_analysis_sub_tab(viewer.analysis_dock, quillhaven::armor_viewer::analysis_window::kTrajectoryTab);
  point(ImVec2(2, 2), false);
  draw(2);
  EXPECT_TRUE(qh_test::drawn_text_centre("Arc 1"));
  EXPECT_TRUE(qh_test::drawn_text_centre("#1"));
  // Every compared shell has its row under the first plate, simulated or not.
  ASSERT_TRUE(pane.trajectories[0].shell_results);
  const auto& results = pane.trajectories[0].shell_results->shells;
  ASSERT_EQ(results.size(), viewer.compare_ships[0].shells.size());
  EXPECT_TRUE(std::ranges::any_of(results, [](const auto& result) { return result.outcome.has_value(); }))
      << "the AP shell reaches 10 km";
  for (const auto& result : results) {
    const std::string label = gunner->display_name + " " +
                              (result.params.ammo_type.kind == AmmoType::Kind::AP ? "AP " : "HE ") +
                              fmt::format("{:.0f}mm", result.params.caliber);
    EXPECT_TRUE(qh_test::drawn_text_centre(label)) << label;
  }
  save(draw(2), "analysis_trajectory_tab.png");
  // The range sliders and the control strip's roll slider show their values whole, beside their grabs.
  for (const char* value : {"10.0 km", "0.0\u00B0"}) {
    const auto covered = qh_test::grab_covers(value, qh_test::style_grab_colours());
    ASSERT_TRUE(covered) << value << " is drawn";
    EXPECT_FALSE(*covered) << "a grab covers " << value;
  }

  // Isolating the shot's plates hides the others; pressed again, everything shows.
  ASSERT_TRUE(click_text("Isolate Plates"));
  EXPECT_TRUE(pane.trajectories[0].isolate_plates);
  EXPECT_FALSE(pane.group_visibility.empty());
  save(draw(2), "analysis_isolated_plates.png");
  ASSERT_TRUE(click_text("Isolate Plates"));
  EXPECT_FALSE(pane.trajectories[0].isolate_plates);

  // The shot's slider dragged to its right end: the shot is fired again from 30 km. Its frame ends left of the
  // value beside it.
  const auto value = qh_test::drawn_text_centre("10.0 km", 2);  // past the default's slider and the heading
  ASSERT_TRUE(value);
  const auto slider = std::optional<ImVec2>(ImVec2(value->x - ImGui::CalcTextSize("10.0 km").x / 2 - 12, value->y));
  point(*slider, false);
  draw(1);
  point(*slider, true);
  draw(1);
  point(ImVec2(display.x - 2, slider->y), true);
  draw(2);
  point(ImVec2(display.x - 2, slider->y), false);
  draw(2);
  EXPECT_EQ(pane.trajectories[0].range_km, 30.0F);
  point(ImVec2(2, 2), false);
  EXPECT_TRUE(qh_test::drawn_text_centre("@ 30.0km"));
  save(draw(2), "analysis_range_changed.png");
  point(std::nullopt, false);
}

}  // namespace
