// A tactics board's window: its identity, its saved geometry, the session's repaint hook and closing it.
#include "quillhaven/replay/tactics/tactics_viewport.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/imgui_windows.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::tactics;
namespace cfg = quillhaven_config::settings;
using replay::session_steps::TacticsBoard;

// The lambda copies the pointer, not the count, so the caller's int must outlive the last draw of
// the board. With null the board draws its text and counts nothing.
std::shared_ptr<TacticsBoard> board_with_id(std::uint64_t id, int* draws = nullptr) {
  auto board = std::make_shared<TacticsBoard>();
  board->board_id = id;
  board->show = [draws] {
    ImGui::TextUnformatted("board");
    if (draws != nullptr) ++*draws;
  };
  return board;
}

// The window's inner size: its size less the title bar and the padding around the contents.
ImVec2 inner_size(const ImGuiWindow& window) {
  // The style belongs to the current ImGui context, so this works only while a test's
  // HeadlessImGui is alive. Padding is taken twice because it lies on both sides.
  const ImGuiStyle& style = ImGui::GetStyle();
  return ImVec2(window.Size.x - style.WindowPadding.x * 2.0F,
                window.Size.y - window.TitleBarHeight() - style.WindowPadding.y * 2.0F);
}

TEST(TacticsBoardViewport, EachBoardKeepsItsOwnViewport) {
  // The id is ImGui's CRC-32 of the board id seeded with the name's, the same in every run
  // (Python: zlib.crc32(struct.pack("<Q", 7), zlib.crc32(b"tactics_board"))).
  EXPECT_EQ(tactics_board_viewport_id(7), 65557485U);
  EXPECT_EQ(tactics_board_viewport_id(8), 3670556993U);
  EXPECT_NE(tactics_board_viewport_id(7), tactics_board_viewport_id(8));
  // The low 32 bits of 1 << 32 are all zero, so an id cut to 32 bits would hash the same as board
  // 0.
  EXPECT_NE(tactics_board_viewport_id(0), tactics_board_viewport_id(1ULL << 32)) << "all 64 bits count";

  qh_test::HeadlessImGui gui;
  cfg::Guarded<cfg::WindowSizes> sizes;
  auto first = board_with_id(7);
  auto second = board_with_id(8);
  gui.frame([&] {
    show_tactics_board_viewport(*first, nullptr, sizes);
    show_tactics_board_viewport(*second, nullptr, sizes);
  });
  EXPECT_EQ(qh_test::shown_window_titles(), (std::vector<std::string>{"Tactics Board", "Tactics Board"}));
  // Both windows carry the same title, so a search by title can't tell them apart. ImGui keeps its
  // windows from back to front, and the board drawn last is at the end.
  ImGuiWindow* window = ImGui::FindWindowByID(GImGui->Windows.back()->ID);
  ASSERT_NE(window, nullptr);
  const ImGuiID second_window = window->ID;
  // Only the second board is drawn here. If windows were told apart by drawing order, it would
  // take over the first board's window and the one remembered above would be inactive.
  gui.frame([&] { show_tactics_board_viewport(*second, nullptr, sizes); });
  EXPECT_TRUE(ImGui::FindWindowByID(second_window)->Active) << "closing another board keeps this one's window";
}

TEST(TacticsBoardViewport, GeometryComesFromTheSavedTacticsBoardEntry) {
  // Both structs list size, position, full screen and maximized in that order. With the last two
  // saved as true, only full screen is expected to remain.
  struct Case {
    const char* name;
    std::optional<cfg::WindowSettings> saved;
    ViewportGeometry expected;
  };
  const std::vector<Case> cases{
      {"nothing saved", std::nullopt, {{800.0F, 850.0F}, std::nullopt, false, false}},
      {"size and position",
       cfg::WindowSettings{{{620.0F, 700.0F}}, {{40.0F, 30.0F}}, false, false},
       {{620.0F, 700.0F}, {{40.0F, 30.0F}}, false, false}},
      {"maximized",
       cfg::WindowSettings{std::nullopt, std::nullopt, false, true},
       {{800.0F, 850.0F}, std::nullopt, false, true}},
      {"full screen wins",
       cfg::WindowSettings{std::nullopt, std::nullopt, true, true},
       {{800.0F, 850.0F}, std::nullopt, true, false}},
  };
  for (const Case& c : cases) {
    cfg::WindowSizes sizes;
    // This entry for another window kind differs from the expected results in size and flags, so
    // reading the wrong key fails every case.
    sizes[cfg::WindowKind::ReplayRenderer] = cfg::WindowSettings{{{100.0F, 100.0F}}, std::nullopt, true, true};
    // For the first case the key stays out of the map altogether, which is not the same as an
    // entry with empty fields.
    if (c.saved) sizes[cfg::WindowKind::TacticsBoard] = *c.saved;
    EXPECT_EQ(tactics_board_geometry(sizes), c.expected) << c.name;
  }
}

TEST(TacticsBoardViewport, OpensAtTheDefaultSizeAndNeverBelowTheMinimum) {
  // The display leaves room for the 800 by 850 default plus title bar and padding.
  qh_test::HeadlessImGui gui(1600.0F, 1200.0F);
  cfg::Guarded<cfg::WindowSizes> sizes;
  auto board = board_with_id(1);
  gui.frame([&] { show_tactics_board_viewport(*board, nullptr, sizes); });
  ImGuiWindow* window = qh_test::shown_window("Tactics Board");
  ASSERT_NE(window, nullptr);
  // The geometry describes the contents, so the outer window is larger than these figures.
  EXPECT_FLOAT_EQ(inner_size(*window).x, 800.0F);
  EXPECT_FLOAT_EQ(inner_size(*window).y, 850.0F);

  // A saved size below the minimum opens at the minimum.
  sizes.value[cfg::WindowKind::TacticsBoard] = cfg::WindowSettings{{{120.0F, 90.0F}}, {{10.0F, 20.0F}}, false, false};
  // A new id gives a new window; board 1's window already exists at the default size.
  auto small = board_with_id(2);
  gui.frame([&] { show_tactics_board_viewport(*small, nullptr, sizes); });
  window = qh_test::shown_window("Tactics Board");
  ASSERT_NE(window, nullptr);
  // Both sides are raised separately, 120 to 400 and 90 to 450, while the saved position is kept
  // as it is.
  EXPECT_FLOAT_EQ(inner_size(*window).x, 400.0F);
  EXPECT_FLOAT_EQ(inner_size(*window).y, 450.0F);
  EXPECT_FLOAT_EQ(window->Pos.x, 10.0F);
  EXPECT_FLOAT_EQ(window->Pos.y, 20.0F);
}

TEST(TacticsBoardViewport, ASessionBoardRegistersOneRepaintHookAndKeepsAnExistingSink) {
  qh_test::HeadlessImGui gui;
  cfg::Guarded<cfg::WindowSizes> sizes;
  auto fake_gui = qh_test::make_fake_gui();
  auto state = std::make_shared<replay::session_steps::SessionState>();
  auto board = board_with_id(5);
  board->session = state;
  gui.frame([&] { show_tactics_board_viewport(*board, fake_gui, sizes); });
  {
    // The inner scope gives the lock back before the next frame, which works on the same sinks.
    // The assertion on the key comes first because at() throws when it is missing.
    std::lock_guard lock(state->lock);
    ASSERT_TRUE(state->frame_sinks.contains(5));
    const replay::session_steps::FrameSink& sink = state->frame_sinks.at(5);
    EXPECT_FALSE(sink.sender) << "a board takes no frames";
    sink.repaint();
  }
  // One call of the hook must reach the fake GUI as exactly one entry.
  EXPECT_EQ(fake_gui->take().size(), 1U);

  int existing_repaints = 0;
  auto other = board_with_id(6);
  other->session = state;
  {
    std::lock_guard lock(state->lock);
    // The sink has to be in place before board 6 is first drawn, so that the draw finds its id
    // already taken.
    state->frame_sinks[6] = replay::session_steps::FrameSink{std::nullopt, [&] { ++existing_repaints; }};
  }
  gui.frame([&] {
    show_tactics_board_viewport(*board, fake_gui, sizes);
    show_tactics_board_viewport(*other, fake_gui, sizes);
  });
  std::lock_guard lock(state->lock);
  // Boards 5 and 6 have one entry each, even though board 5 has now been drawn twice.
  EXPECT_EQ(state->frame_sinks.size(), 2U);
  // Had the draw replaced the sink, this call would go to the fake GUI's hook and the counter
  // would stay at 0.
  state->frame_sinks.at(6).repaint();
  EXPECT_EQ(existing_repaints, 1);
}

TEST(TacticsBoardViewport, TheCloseButtonClearsTheOpenFlag) {
  qh_test::HeadlessImGui gui;
  cfg::Guarded<cfg::WindowSizes> sizes;
  sizes.value[cfg::WindowKind::TacticsBoard] = cfg::WindowSettings{{{400.0F, 450.0F}}, {{0.0F, 0.0F}}, false, false};
  int draws = 0;
  auto board = board_with_id(3, &draws);
  // ImGui needs the window submitted again in each frame to react to the mouse, so the click gets
  // the same draw function as the plain frame.
  const auto draw = [&] { show_tactics_board_viewport(*board, nullptr, sizes); };
  gui.frame(draw);
  ImGuiWindow* window = qh_test::shown_window("Tactics Board");
  ASSERT_NE(window, nullptr);
  // Checking the flag before the click ties the later false to the click itself. The first frame
  // is also needed to know where the close button lies.
  EXPECT_TRUE(board->open->load());
  gui.click(draw, qh_test::close_button_centre(*window));
  EXPECT_FALSE(board->open->load());
  // The test leaves open how many frames a click takes, so it asks only for at least one draw.
  EXPECT_GE(draws, 1) << "the board drew its contents inside the window";
}

TEST(TacticsBoardViewport, TheInstalledStepDrawsOpenBoardsInTheirWindows) {
  qh_test::HeadlessImGui gui;
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  replay::session_steps::SessionSteps steps;
  // Here the board is reached through the installed step and not by a direct call, so installing
  // must come before run_tactics_boards.
  install_tactics_viewport(steps);
  int draws = 0;
  // The list shares ownership of the board, so the temporary pointer is enough to keep it alive
  // for the frame.
  steps.tactics_boards->with([&](auto& boards) { boards.push_back(board_with_id(4, &draws)); });
  gui.frame([&] { replay::session_steps::run_tactics_boards(*state, steps); });
  EXPECT_EQ(qh_test::shown_window_titles(), (std::vector<std::string>{"Tactics Board"}));
  // One frame ran, so a count of 2 would mean the board was drawn twice in it.
  EXPECT_EQ(draws, 1);
}

}  // namespace
