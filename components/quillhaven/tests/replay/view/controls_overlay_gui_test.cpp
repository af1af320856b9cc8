// The controls overlay over a map area in a real window (under Xvfb in CTest), written as a PNG for a look
// by eye: the playback row with its ticks, the speed box, the panel and export buttons and the zoom cells,
// and the shortcut overlay's area at the map's corner.
#include "krev_replay_insights/timeline/timeline.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/view/controls_overlay.hpp"
#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace {

namespace rv = quillhaven::replay::view;
namespace rw = quillhaven::replay::window;
using namespace quillhaven;

// A stand-in for a minimap frame: water, a grid and a few ships.
void paint_map(ImDrawList* painter, ImVec2 min, ImVec2 max) {
  painter->AddRectFilled(min, max, IM_COL32(20, 25, 35, 255));
  const float side = std::min(max.x - min.x, max.y - min.y);
  const ImVec2 map(min.x + (max.x - min.x - side) / 2, min.y);
  painter->AddRectFilled(map, ImVec2(map.x + side, map.y + side), IM_COL32(38, 70, 96, 255));
  for (int i = 1; i < 10; ++i) {
    const float at = side * static_cast<float>(i) / 10;
    painter->AddLine(ImVec2(map.x + at, map.y), ImVec2(map.x + at, map.y + side), IM_COL32(90, 120, 140, 120));
    painter->AddLine(ImVec2(map.x, map.y + at), ImVec2(map.x + side, map.y + at), IM_COL32(90, 120, 140, 120));
  }
  for (int i = 0; i < 7; ++i) {
    const float t = static_cast<float>(i) / 6;
    painter->AddCircleFilled(ImVec2(map.x + side * (0.2F + 0.6F * t), map.y + side * (0.3F + 0.4F * t * t)), 6,
                             i % 2 == 0 ? IM_COL32(80, 200, 120, 255) : IM_COL32(230, 80, 70, 255));
  }
}

TEST(ControlsOverlayOnScreen, ShowsThePlaybackRowOverTheMap) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 1100;
  options.height = 760;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> screen = std::move(*opened);

  rw::ReplayRendererWindow window;
  window.toasts = util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>();
  rv::MapViewInputs inputs;
  inputs.is_loading = false;
  inputs.frame_info = rv::FrameInfo{400, 1200, 347.0F, 1140.0F};
  inputs.timeline_origin = 95.0F;
  inputs.end_clock = 1080.0F;
  inputs.speed = 20.0F;
  rv::OverlayPanels panels;
  panels.export_cells = [](rv::MapFrame&, rv::FlexRow& row, const rv::FlexStyle& style) {
    row.cell(14, style, [](float) { ImGui::Button("\uE248##save"); });
    row.cell(15, style, [](float) { ImGui::Button("\uE196##copy"); });
  };

  app::shell::Screenshot shot;
  app::shell::Screenshot with_ctrl;
  app::shell::Screenshot narrow;
  auto show = [&](float width, app::shell::Screenshot* at_four, app::shell::Screenshot* at_six) {
    for (int i = 0; i < 7; ++i) {
      screen->frame(
          [&] {
            ImGui::SetNextWindowPos(ImVec2(20, 20));
            ImGui::SetNextWindowSize(ImVec2(width, 720));
            ImGui::Begin("Tester - Ocean###renderer", nullptr, ImGuiWindowFlags_NoCollapse);
            const ImVec2 min = ImGui::GetCursorScreenPos();
            const ImVec2 avail = ImGui::GetContentRegionAvail();
            const ImVec2 max(min.x + avail.x, min.y + avail.y);
            paint_map(ImGui::GetWindowDrawList(), min, max);
            ImGui::Dummy(avail);
            rv::MapFrame frame{
                window, inputs, rv::ScreenRect{{min.x, min.y}, {max.x, max.y}}, {}, {}, nullptr, false, false, {}, {},
                {},     false};
            // As if Ctrl were held in the last two frames (a new area sizes itself in its first).
            const bool ctrl = std::exchange(ImGui::GetIO().KeyCtrl, i >= 5);
            rv::show_map_shortcut_overlay(frame, [] {
              ImGui::TextUnformatted("Ctrl+1  Arrow");
              ImGui::TextUnformatted("Ctrl+2  Freehand");
            });
            ImGui::GetIO().KeyCtrl = ctrl;
            rv::show_controls_overlay(frame, panels);
            ImGui::End();
          },
          i == 4   ? at_four
          : i == 6 ? at_six
                   : nullptr);
    }
  };
  show(1060, &shot, &with_ctrl);
  // A narrow renderer window wraps the row onto a second line; a little narrower, the separator before the
  // panel buttons would end the first line and is left out.
  show(520, &narrow, nullptr);
  app::shell::Screenshot narrower;
  show(470, &narrower, nullptr);
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(
      app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-renderer-controls-overlay.png", error))
      << error;
  EXPECT_TRUE(
      app::shell::save_png(with_ctrl, qh_test_paths::binary_dir() / "quillhaven-renderer-shortcut-overlay.png", error))
      << error;
  EXPECT_TRUE(app::shell::save_png(
      narrow, qh_test_paths::binary_dir() / "quillhaven-renderer-controls-overlay-narrow.png", error))
      << error;
  EXPECT_TRUE(app::shell::save_png(
      narrower, qh_test_paths::binary_dir() / "quillhaven-renderer-controls-overlay-narrower.png", error))
      << error;
}

}  // namespace
