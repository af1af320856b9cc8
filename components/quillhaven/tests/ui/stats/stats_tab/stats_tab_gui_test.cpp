// A chart of the Stats tab in a real window, copied as an image while a toast lies over it: the next frame is
// read back up to the chart's window, cut at the chart's rectangle and offered through xclip; `xclip -o` under
// Xvfb reads the PNG back, and a reader of its own (Python's zlib alone) compares it pixel for pixel with that
// part of a frame drawn without the toast.
#include "quillhaven/ui/stats/stats_tab/stats_tab.hpp"

#include "../../../support/window_picture.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven/app/frame/end_of_frame.hpp"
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

  // A toast that stays (no time bar that would change from frame to frame), in the bottom-right corner over the
  // chart.
  std::vector<state::tab_state::Toast> toasts{{state::tab_state::Toast::Level::Error, "A toast over the chart",
                                               std::nullopt, false}};
  bool toast_shown = true;

  bool captured = false;
  state::tabs::stats::PlotRect captured_rect;
  float scale = 1.0F;
  auto draw = [&] {
    ports.screenshots->begin_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration);
    ui::stats::StatsTabViewer sub_tabs(*state, adds, ports);
    auto tab = ui::stats::StatsSubTab::charts(1);
    sub_tabs.ui(tab);
    ImGui::End();
    if (toast_shown) app::frame::draw_toasts(toasts, 0.0F, {});
    scale = ImGui::GetIO().DisplayFramebufferScale.x;
  };
  // One frame as the program's frame loop runs it: a requested screenshot is taken of it and seen by the next.
  auto frame = [&] {
    const bool capture = ports.screenshots->take_request();
    app::shell::Screenshot shot;
    (*window)->frame(draw, capture ? &shot : nullptr, [&] { return ports.screenshots->top_window(); });
    if (capture) {
      auto lock = state->records->read();
      captured_rect = *state->records->value().chart_runtime.at(1).last_plot_rect;
      captured = true;
      ports.screenshots->deliver({shot.width, shot.height, std::move(shot.rgba)});
    }
  };
  // The whole of one more frame, with the toast or without.
  auto whole_frame = [&](bool with_toast) {
    toast_shown = with_toast;
    app::shell::Screenshot shot;
    for (int i = 0; i < 3; ++i) (*window)->frame(draw, &shot);
    return app::clipboard::RgbaImage{shot.width, shot.height, std::move(shot.rgba)};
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
  ASSERT_TRUE(captured) << "the frame after the request is captured";
  frame();
  {
    auto lock = state->records->read();
    EXPECT_FALSE(state->records->value().chart_runtime.at(1).copy_image_requested);
  }

  const app::clipboard::PointRect chart_rect{captured_rect.min_x, captured_rect.min_y, captured_rect.max_x,
                                             captured_rect.max_y};
  const app::clipboard::RgbaImage covered = whole_frame(true);
  qh_test::expect_saved_picture({covered.width, covered.height, covered.rgba}, "quillhaven-stats-chart-window.png");
  const app::clipboard::RgbaImage plain = whole_frame(false);
  const auto expected = app::clipboard::crop_rgba(plain, chart_rect, scale);
  ASSERT_TRUE(expected);
  EXPECT_GT(expected->width, 200);
  EXPECT_NE(app::clipboard::crop_rgba(covered, chart_rect, scale), expected) << "the toast lies over the chart";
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
