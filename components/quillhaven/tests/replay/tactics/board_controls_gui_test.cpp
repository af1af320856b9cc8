// The board's bottom row in a real window (under Xvfb in CTest): the sample build's maps in the open map list,
// the chosen mode, the preset bar with a refused name, and a scan under way; written as a PNG for a look by eye.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/tactics/board_choices.hpp"
#include "quillhaven/replay/tactics/board_controls.hpp"

#include "../../support/screen.hpp"
#include "../../task/replay_parser/sample_build.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::tactics;

TEST(TacticsBoardControlsOnScreen, ShowTheMapListModePresetsAndScan) {
  app::shell::WindowOptions options;
  options.width = 1100;
  options.height = 320;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> window = std::move(*opened);

  TacticsBoard board;
  board.game_data = task::replay_parser::testing::sample_build();
  board.cap_layouts = std::make_shared<krev_replay_insights::cap_layout::SharedCapLayoutDb>();
  CapLayout domination;
  domination.map_id = 10;
  domination.scenario_config_id = 42;
  domination.map_name = "spaces/10_sample";
  domination.scenario = "Domination";
  domination.points = {{0, 100.0F, -50.0F, 80.0F, 1, -1, true}, {1, -100.0F, 50.0F, 80.0F, 1, 0, true}};
  ASSERT_TRUE(board.cap_layouts->db.insert(domination));
  TacticsBoardState state;
  choose_tactics_map(board, state, 10, "spaces/10_sample");
  choose_tactics_mode(board, state, &domination, "Domination - 2 caps");
  state.preset_name = "../up";
  state.preset_error = "failed to save preset: the preset file could not be read or written: Invalid argument";
  state.scan_progress = std::make_shared<replay::board_state::CapScanProgress>();
  state.scan_progress->done = 37;
  state.scan_progress->total = 120;

  const auto draw = [&](bool open_list) {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(1080, 300));
    ImGui::Begin("Tactics Board", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse);
    if (open_list) {
      // The map combo box as a click leaves it: its popup open.
      ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, ImGui::GetID("##tactics_map_select")));
    }
    populate_caps_button(board, state);
    map_selector(board, state);
    ImGui::SameLine();
    preset_bar(board, state);
    ImGui::End();
  };
  app::shell::Screenshot shot;
  for (int i = 0; i < 4; ++i) window->frame([&] { draw(i == 1); }, i == 3 ? &shot : nullptr);
  EXPECT_EQ(state.map_name, "spaces/10_sample") << "drawing picks nothing";
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-tactics-board-controls.png", error))
      << error;
}

}  // namespace
