// A chart of the Stats tab in a real window, copied as an image: the next frame's back buffer is cut at the
// chart's rectangle and offered through xclip; `xclip -o` under Xvfb reads the PNG back, and a reader of its
// own (Python's zlib alone) compares it pixel for pixel with that part of the captured frame.
#include "quillhaven/ui/stats/stats_tab/stats_tab.hpp"

#include "../../../support/window_picture.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"
#include "qh_test_run/output.hpp"
#include "quillhaven/app/clipboard/image_clipboard.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace quillhaven;
using state::tabs::stats::PerGameStat;

PerGameStat game(std::uint64_t ship_id, std::string time, std::uint64_t damage) {
  PerGameStat g;
  g.ship_id = ship_id;
  g.game_time = std::move(time);
  g.damage = damage;
  g.is_win = damage > 40000;
  g.is_loss = !g.is_win;
  g.match_group = "pvp";
  return g;
}

TEST(StatsTabWindow, CopyAsImagePutsTheChartOnTheClipboardPixelForPixel) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xclip")) << "xclip is one of the packages the tests need";
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 900;
  options.height = 600;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();

  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  {
    auto lock = state->records->write();
    auto& games = state->records->value().session_stats.games;
    games = {game(4180000001, "03.04.2026 21:05:09", 35000), game(4180001011, "04.04.2026 18:30:00", 52000),
             game(4180000001, "05.04.2026 20:15:30", 61000), game(4180001011, "06.04.2026 19:00:00", 28000)};
    state->records->value().chart_configs[1].show_labels = true;
  }
  ui::stats::StatsTabPorts ports;
  ports.screenshots = std::make_shared<app::clipboard::ScreenshotMailbox>();
  auto clipboard = std::make_shared<app::clipboard::XclipImageClipboard>();
  ASSERT_FALSE(clipboard->program().empty());
  ports.image_clipboard = clipboard;
  std::vector<app::main_tabs::AddChartRequest> adds;

  app::shell::Screenshot captured;
  state::tabs::stats::PlotRect captured_rect;
  float scale = 1.0F;
  // One frame as the program's frame loop runs it: a requested screenshot is taken of it and seen by the next.
  auto frame = [&] {
    const bool capture = ports.screenshots->take_request();
    app::shell::Screenshot shot;
    (*window)->frame(
        [&] {
          ports.screenshots->begin_frame();
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
          ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration);
          ui::stats::StatsTabViewer sub_tabs(*state, adds, ports);
          auto tab = ui::stats::StatsSubTab::charts(1);
          sub_tabs.ui(tab);
          ImGui::End();
          scale = ImGui::GetIO().DisplayFramebufferScale.x;
        },
        capture ? &shot : nullptr);
    if (capture) {
      auto lock = state->records->read();
      captured_rect = *state->records->value().chart_runtime.at(1).last_plot_rect;
      captured = shot;
      ports.screenshots->deliver({shot.width, shot.height, std::move(shot.rgba)});
    }
  };
  for (int i = 0; i < 4; ++i) frame();
  {
    // What the Copy as Image button does (pressed by hand in the headless tests).
    auto lock = state->records->write();
    auto& runtime = state->records->value().chart_runtime.at(1);
    ASSERT_TRUE(runtime.last_plot_rect);
    runtime.copy_image_requested = true;
  }
  ports.screenshots->request();
  frame();
  ASSERT_FALSE(captured.rgba.empty()) << "the frame after the request is captured";
  frame();
  {
    auto lock = state->records->read();
    EXPECT_FALSE(state->records->value().chart_runtime.at(1).copy_image_requested);
  }
  qh_test::expect_saved_picture(captured, "quillhaven-stats-chart-window.png");

  const auto expected = app::clipboard::crop_rgba(
      {captured.width, captured.height, captured.rgba},
      {captured_rect.min_x, captured_rect.min_y, captured_rect.max_x, captured_rect.max_y}, scale);
  ASSERT_TRUE(expected);
  EXPECT_GT(expected->width, 200);
  krev_core::TempDir dir;
  std::ofstream(dir.path() / "expected.rgba", std::ios::binary)
      .write(reinterpret_cast<const char*>(expected->rgba.data()), static_cast<std::streamsize>(expected->rgba.size()));
  const auto png = qh_test::program_output({"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", "image/png"});
  ASSERT_TRUE(png) << "xclip read nothing back";
  std::ofstream(dir.path() / "copied.png", std::ios::binary) << *png;
  std::filesystem::copy_file(dir.path() / "copied.png",
                             qh_test_paths::binary_dir() / "quillhaven-stats-chart-copied.png",
                             std::filesystem::copy_options::overwrite_existing);
  const auto checked = qh_test::program_output(
      {"/usr/bin/python3",
       (qh_test_paths::source_dir() / "components/quillhaven/tests/app/clipboard/png_equals_raw.py").string(),
       (dir.path() / "copied.png").string(), (dir.path() / "expected.rgba").string(), std::to_string(expected->width),
       std::to_string(expected->height)});
  ASSERT_TRUE(checked) << "the clipboard's PNG differs from the chart's part of the frame";
  EXPECT_EQ(*checked, "same " + std::to_string(expected->width) + "x" + std::to_string(expected->height) + "\n");
}

}  // namespace
