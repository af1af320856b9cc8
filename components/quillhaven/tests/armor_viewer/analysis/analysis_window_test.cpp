// The armor viewer's shots and analysis in the whole program, in a real window (llvmpipe under Xvfb) on
// the sample installation: the penetration check in a plate's tooltip, shots fired in trajectory mode
// (Shift adds one), the plates a shot crossed isolated and shown again when the shots go, the splash
// test, and the analysis window's Splash tab. Writes PNGs.
#include "quillhaven/armor_viewer/analysis_window/analysis_window.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_viewer/analysis/analysis_hookup.hpp"
#include "quillhaven/armor_viewer/pane_view.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/armor_viewer/tab/pane_dock.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"

#include "../../support/program_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>

namespace {

namespace av = quillhaven::armor_viewer_state;
namespace aw = quillhaven::armor_viewer;

class ArmorShotsWindow : public qh_test::ProgramWindow {
 protected:
  // The pointer and Shift the next frames see, instead of the window system's.
  void point(std::optional<ImVec2> at, bool down, bool shift = false) {
    pointer = at;
    pressed = down;
    shift_held = shift;
  }
  void play_pointer() {
    screen->set_frame_hooks(
        [this] {
          if (!pointer) return;
          ImGuiIO& io = ImGui::GetIO();
          io.MousePos = *pointer;
          io.MouseDown[0] = pressed;
          io.KeyShift = shift_held;
          io.MouseDoubleClickTime = 0.0F;  // quick clicks stay single clicks, which never frame the ship
        },
        nullptr);
  }
  void click(ImVec2 at, bool shift = false) {
    point(at, false, shift);
    draw(2);
    point(at, true, shift);
    draw(1);
    point(at, false, shift);
    draw(2);
  }
  std::optional<ImVec2> pointer;
  bool pressed = false;
  bool shift_held = false;
};

TEST_F(ArmorShotsWindow, ChecksFiresIsolatesAndSplashesOnASampleShip) {
  app->build_viewport_3d_renderer = [] { return quillhaven::viewport_3d::Viewport3dRenderer::create(); };
  ASSERT_TRUE(until([&] { return game_data_loaded(); }));
  using Action = quillhaven::command_palette::PaletteAction;
  using Tab = quillhaven::command_palette::AppTab;
  app->handle_menu_action({Action::GoToTab{Tab::ArmorViewer}});
  auto& viewer = av::armor_viewer_of(*app->state);
  ASSERT_TRUE(until([&] { return std::holds_alternative<av::AssetsLoaded>(viewer.assets); }));
  const auto& assets = std::get<av::AssetsLoaded>(viewer.assets).assets;

  // A sample ship with a model, compared against every sample ship that has main-battery shells.
  std::string key;
  for (const auto& nation : viewer.ship_catalog->nations) {
    for (const auto& group : nation.classes) {
      for (const auto& ship : group.ships) {
        const auto vehicle = av::vehicle_by_index(*assets, ship.identifier);
        if (key.empty() && vehicle && vehicle->model_path) key = ship.identifier;
        const auto param = assets->provider->game_param_by_index(ship.identifier);
        if (!param || viewer.compare_ships.size() >= 2) continue;
        auto entry = quillhaven_viewmodel::armor::pen_check_ship(*assets->provider, (*param)->name);
        if (entry && !entry->shells.empty()) viewer.compare_ships.push_back(std::move(*entry));
      }
    }
  }
  ASSERT_FALSE(key.empty());
  ASSERT_FALSE(viewer.compare_ships.empty()) << "no sample ship with main-battery shells";
  ++viewer.compare_version;
  app->handle_menu_action({Action::ViewArmorForShip{key}});
  ASSERT_TRUE(until([&] {
    const av::ArmorPane* pane = viewer.pane(viewer.active_pane);
    return pane != nullptr && pane->loaded.has_value();
  }));
  av::ArmorPane& pane = *viewer.pane(viewer.active_pane);
  draw(3);

  // A plate under the pointer shows the penetration check of the compared ships.
  play_pointer();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  std::optional<ImVec2> over_plate;
  for (int y = 1; y < 16 && !over_plate; ++y) {
    for (int x = 1; x < 24 && !over_plate; ++x) {
      point(ImVec2(display.x * static_cast<float>(x) / 24, display.y * static_cast<float>(y) / 16), false);
      pane.hovered_plate.reset();
      draw(1);
      if (pane.hovered_plate) over_plate = pointer;
    }
  }
  ASSERT_TRUE(over_plate) << "no plate under any point of the window";
  save(draw(3), "armor_pen_check_tooltip.png");

  // Trajectory mode: a click fires a shot through the plates behind the pointer, Shift adds a second.
  pane.trajectory_mode = true;
  click(*over_plate);
  ASSERT_EQ(pane.trajectories.size(), 1U);
  EXPECT_FALSE(pane.trajectories[0].plates.empty());
  EXPECT_TRUE(pane.plate_visibility.empty()) << "a click in trajectory mode hides nothing";
  click(*over_plate, true);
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
  click(*over_plate);
  EXPECT_TRUE(pane.splash_result) << "without an HE or SAP shell the cube has size 0";

  // The analysis window shows the splash test on its Splash tab.
  viewer.analysis_open = true;
  aw::show_analysis_sub_tab(viewer.analysis_dock, aw::kSplashTab);
  point(ImVec2(2, 2), false);
  save(draw(3), "armor_analysis_window.png");
  EXPECT_TRUE(viewer.analysis_open);
  point(std::nullopt, false);
}

}  // namespace
