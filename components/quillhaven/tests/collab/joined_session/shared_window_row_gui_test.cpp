// The session panel's shared window rows in a real window (under Xvfb in CTest): one whose renderer window
// is open (a plain label), one with its Open button, and a long title cut with an ellipsis; kept as a PNG.
#include "quillhaven/collab/joined_session/shared_window_row.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::collab::joined_session;

// The checks here are coarse: the frame must not be blank and the PNG must be written. Whether the
// rows look right has to be judged from the picture.
TEST(SharedWindowRowWindow, ShowsOpenAndClosedRows) {
  app::shell::WindowOptions options;
  options.width = 520;
  options.height = 200;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  replay::session_steps::SessionSteps steps;
  CollabClientSteps client;
  auto gui = qh_test::make_fake_gui();
  // Each bool is handed to shared_window_row as its open argument. The third title has 49
  // characters, past the 40 a row has room for, so it is drawn as its first 39 and an ellipsis.
  const std::vector<std::pair<SharedWindowInfo, bool>> rows = {
      {{1, "Islands - 05.04.2026 20:15", "a.krevreplay", "13.4.0", "spaces/30_archipelago"}, true},
      {{2, "Strait - 04.04.2026 18:30", "b.krevreplay", "13.4.0", "spaces/20_strait"}, false},
      {{3, "A very long shared window title that does not fit", "c.krevreplay", "13.4.0", ""}, false},
  };
  // Filled by the last frame below; the rows are not clicked, so client can stay without a
  // callback for opening windows.
  app::shell::Screenshot shot;
  // Three identical frames are drawn and the one with i == 2 is captured, so the window has
  // already been through two frames when the picture is taken.
  for (int i = 0; i < 3; ++i) {
    (*window)->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
          ImGui::SetNextWindowSize(ImVec2(500, 180), ImGuiCond_Always);
          ImGui::Begin("Session", nullptr, ImGuiWindowFlags_NoCollapse);
          const std::string heading(quillhaven_i18n::text("ui.collab.shared_windows"));
          ImGui::TextUnformatted(heading.c_str());
          ImGui::Separator();
          for (const auto& [info, open] : rows) shared_window_row(*state, steps, client, gui, info, open);
          ImGui::End();
        },
        i == 2 ? &shot : nullptr);
  }
  // A frame where nothing was drawn would have one colour, or very few; text and its smoothed
  // edges bring more than four.
  EXPECT_GT(qh_test::distinct_colours(shot), 4U) << "the frame is a flat colour";
  std::string error;
  ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-shared-window-rows.png", error))
      << error;
}

}  // namespace
