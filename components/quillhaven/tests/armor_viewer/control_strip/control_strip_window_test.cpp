// The armor tab's control strip in the whole program in a real window on the sample installation: a ship
// opened, its strip and the thickness legend shown, Trajectory switched by a click and by Ctrl+T, the
// Display pop-up opened by Ctrl+S, the roll slider dragged. Writes PNGs.
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/program_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

namespace av = quillhaven::armor_viewer_state;

class ControlStripWindow : public qh_test::ProgramWindow {
 protected:
  // The pointer, its left button and the keys the next frames see, instead of the window system's.
  void play_input() {
    screen->set_frame_hooks(
        [this] {
          ImGuiIO& io = ImGui::GetIO();
          if (pointer) {
            io.MousePos = *pointer;
            io.MouseDown[0] = held;
          }
          io.KeyCtrl = ctrl_key != 0;
          if (ctrl_key != 0) io.KeysDown[ctrl_key] = true;
        },
        nullptr);
  }
  // Ctrl with a letter held for one frame, then let go.
  void ctrl(char letter) {
    ctrl_key = letter;
    (void)draw(1);
    ImGui::GetIO().KeysDown[static_cast<int>(letter)] = false;
    ctrl_key = 0;
    (void)draw(2);
  }
  bool click_text(std::string_view text) {
    (void)draw(1);
    const auto at = qh_test::drawn_text_centre(text);
    if (!at) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // no double click with the last one
    pointer = at;
    held = false;
    (void)draw(1);
    held = true;
    (void)draw(2);
    held = false;
    (void)draw(2);
    return true;
  }
  std::optional<ImVec2> pointer;
  bool held = false;
  int ctrl_key = 0;
};

TEST_F(ControlStripWindow, TheStripSwitchesModesOpensTheDisplayPopUpAndRollsTheShip) {
  app->build_viewport_3d_renderer = [] { return quillhaven::viewport_3d::Viewport3dRenderer::create(); };
  ASSERT_TRUE(until([&] { return game_data_loaded(); }));
  using Action = quillhaven::command_palette::PaletteAction;
  using Tab = quillhaven::command_palette::AppTab;
  app->handle_menu_action({Action::GoToTab{Tab::ArmorViewer}});
  auto& viewer = av::armor_viewer_of(*app->state);
  ASSERT_TRUE(until([&] { return std::holds_alternative<av::AssetsLoaded>(viewer.assets); }));
  const auto& assets = std::get<av::AssetsLoaded>(viewer.assets).assets;
  std::string key;
  for (const auto& nation : viewer.ship_catalog->nations) {
    for (const auto& group : nation.classes) {
      for (const auto& ship : group.ships) {
        const auto vehicle = av::vehicle_by_index(*assets, ship.identifier);
        if (key.empty() && vehicle && vehicle->model_path) key = ship.identifier;
      }
    }
  }
  ASSERT_FALSE(key.empty());
  app->handle_menu_action({Action::ViewArmorForShip{key}});
  ASSERT_TRUE(until([&] {
    const av::ArmorPane* pane = viewer.pane(viewer.active_pane);
    return pane != nullptr && pane->loaded.has_value();
  }));
  av::ArmorPane& pane = *viewer.pane(viewer.active_pane);
  play_input();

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

  pointer = ImVec2(-1, -1);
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
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  pointer = ImVec2(roll->x - 80, roll->y);
  held = false;
  (void)draw(1);
  held = true;
  (void)draw(1);
  for (int i = 1; i <= 4; ++i) {
    pointer = ImVec2(roll->x - 80 + 15.0F * static_cast<float>(i), roll->y);
    (void)draw(1);
  }
  held = false;
  (void)draw(2);
  EXPECT_GT(pane.viewport.roll, 0.1F) << "rolled to starboard";
  pointer = ImVec2(-1, -1);
  save(draw(3), "control_strip_rolled.png");
}

}  // namespace
