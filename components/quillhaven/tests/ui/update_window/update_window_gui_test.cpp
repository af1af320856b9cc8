// The update window in a real window (under Xvfb in CTest), one picture per state for a person to look at.
#include "quillhaven/ui/update_window/update_window.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace quillhaven::ui::update_window {
namespace {

using State = self_update::UpdateState;

// Each state gets its own ports and flags but shares the one window, and its fourth frame is saved
// as a picture.
TEST(UpdateWindowOnScreen, DrawsEveryState) {
  app::shell::WindowOptions options;
  options.width = 700;
  options.height = 420;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  std::string notes = "Corrections :\n";
  // Thirty lines make the notes long for a window 420 pixels high, and the accent and the percent
  // sign put both into the picture.
  for (int i = 1; i <= 30; ++i) notes += "- correction " + std::to_string(i) + " (100 % testée)\n";
  // The labels become part of the file names, so they must differ or one picture overwrites
  // another. "installing" carries no byte counts, while "downloading" has 3 of 8 MiB, which is
  // 37.5 %.
  const std::pair<const char*, State> states[] = {
      {"checking", {State::Checking{}}},
      {"up-to-date", {State::UpToDate{}}},
      {"available", {State::Available{{"1.0.7", "maj.zip", "", "", notes}}}},
      {"installing", {State::Installing{"ui.update.progress_downloading"}}},
      {"downloading", {State::Installing{"ui.update.progress_downloading", 3 << 20, 8 << 20}}},
      {"installed", {State::Installed{"1.0.7", "/opt/q/quillhaven.exe.old"}}},
      {"failed", {State::Failed{"le serveur du clan a répondu HTTP 404"}}},
  };
  for (const auto& [name, state] : states) {
    UpdateWindowPorts ports;
    // The state is captured by value, so the port hands out the same one in all four frames.
    ports.state = [state] { return state; };
    // With cleaned already true the window does not ask for the old program's removal, a port that
    // is left unset here.
    bool cleaned = true, open = true;
    app::shell::Screenshot shot;
    for (int i = 0; i < 4; ++i) {
      (*window)->frame(
          [&] {
            // The position is forced in each frame so that the pictures of all states line up.
            ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_Always);
            show_update_notice(ports, cleaned, open);
          },
          i == 3 ? &shot : nullptr);
    }
    EXPECT_GT(qh_test::distinct_colours(shot), 6U) << name;
    std::string error;
    const auto file = qh_test_paths::binary_dir() / (std::string("quillhaven-ui-update-window-") + name + ".png");
    ASSERT_TRUE(app::shell::save_png(shot, file, error)) << error;
  }
}

}  // namespace
}  // namespace quillhaven::ui::update_window
