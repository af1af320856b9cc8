// A tactics board's window in a real window (under Xvfb in CTest), written as a PNG for a look by eye.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/tactics/tactics_viewport.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <set>

namespace {

using namespace quillhaven;
namespace cfg = quillhaven_config::settings;

// Draws the board for four frames and takes the picture from the last one. The checks are coarse,
// since the PNG itself is meant to be judged by a person.
TEST(TacticsBoardViewportOnScreen, ShowsTheBoardInItsOwnWindow) {
  app::shell::WindowOptions options;
  options.width = 1000;
  options.height = 960;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> window = std::move(*opened);

  cfg::Guarded<cfg::WindowSizes> sizes;
  // The saved size and position put the board at 60, 40 with 520 by 480 for its contents, which
  // leaves it well inside the 1000 by 960 window.
  sizes.value[cfg::WindowKind::TacticsBoard] = cfg::WindowSettings{{{520.0F, 480.0F}}, {{60.0F, 40.0F}}, false, false};
  replay::session_steps::TacticsBoard board;
  board.board_id = 42;
  // A stand-in for the board's own drawing: a map square with a grid and a capture circle.
  board.show = [] {
    ImGui::TextUnformatted("Board 42");
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const float side = 400.0F;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(corner, ImVec2(corner.x + side, corner.y + side), IM_COL32(40, 80, 120, 255));
    // Nine lines each way, at 40, 80 and so on up to 360, so the edges of the square get none.
    for (int i = 1; i < 10; ++i) {
      const float at = side * static_cast<float>(i) / 10.0F;
      draw->AddLine(ImVec2(corner.x + at, corner.y), ImVec2(corner.x + at, corner.y + side),
                    IM_COL32(90, 130, 170, 255));
      draw->AddLine(ImVec2(corner.x, corner.y + at), ImVec2(corner.x + side, corner.y + at),
                    IM_COL32(90, 130, 170, 255));
    }
    draw->AddCircle(ImVec2(corner.x + side / 2, corner.y + side / 2), 60.0F, IM_COL32(230, 200, 60, 255), 48, 3.0F);
    // Draw list calls take no room in ImGui's layout, so this reserves the square's area as window
    // content.
    ImGui::Dummy(ImVec2(side, side));
  };

  app::shell::Screenshot shot;
  for (int i = 0; i < 4; ++i) {
    // Only the fourth frame gets the screenshot pointer, so the first three give ImGui time to
    // settle the new window's layout.
    window->frame([&] { replay::tactics::show_tactics_board_viewport(board, nullptr, sizes); },
                  i == 3 ? &shot : nullptr);
  }
  EXPECT_TRUE(board.open->load());
  // The square, grid, circle and text use only a few colours of their own; the window's frame and
  // smoothed edges bring the rest.
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-tactics-board-viewport.png", error))
      << error;
}

}  // namespace
