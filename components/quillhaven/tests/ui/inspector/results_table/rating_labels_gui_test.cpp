// The personal-rating labels of all eight bands in a real window (under Xvfb in CTest), on a dark and on a
// light background, written as a PNG for a look by eye; their backgrounds are checked pixel by pixel.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/ui/inspector/report_texts/cells.hpp"
#include "quillhaven/ui/inspector/report_texts/labels.hpp"
#include "quillhaven/ui/inspector/results_table/cell_lines.hpp"

#include "../../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <string>

namespace quillhaven::ui::inspector::results_table {
namespace {

TEST(RatingLabelsWindow, EachBandOnItsOwnBackground) {
  app::shell::WindowOptions options;
  options.width = 360;
  options.height = 300;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();

  const std::array<const char*, 8> ratings = {"612", "980", "1204", "1433", "1602", "1899", "2301", "2876"};
  // Where each band's label began, per theme, in pixels of the shot.
  std::array<std::array<ImVec2, 8>, 2> at{};
  app::shell::Screenshot shot;
  for (int frame = 0; frame < 6; ++frame) {
    (*window)->frame(
        [&] {
          const ImVec2 size = ImGui::GetIO().DisplaySize;
          for (int theme = 0; theme < 2; ++theme) {
            const bool dark = theme == 0;
            ImGui::PushStyleColor(ImGuiCol_WindowBg, dark ? ImVec4(0.06F, 0.06F, 0.06F, 1) : ImVec4(1, 1, 1, 1));
            ImGui::SetNextWindowPos(ImVec2(size.x / 2 * static_cast<float>(theme), 0));
            ImGui::SetNextWindowSize(ImVec2(size.x / 2, size.y));
            ImGui::Begin(dark ? "dark" : "light", nullptr, ImGuiWindowFlags_NoDecoration);
            for (std::uint8_t band = 0; band < 8; ++band) {
              at[theme][band] = ImGui::GetCursorScreenPos();
              report_texts::pr_colored_label(band, ratings[band]);
              ImGui::Spacing();
            }
            ImGui::End();
            ImGui::PopStyleColor();
          }
        },
        frame == 5 ? &shot : nullptr);
  }
  ASSERT_GT(shot.width, 0);
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "rating_labels.png", error)) << error;

  // The pixel just inside a label's top-left corner (within the 1-point margin) is the band's base colour
  // at alpha 46 over the window's background.
  const float scale = static_cast<float>(shot.width) / ImGui::GetIO().DisplaySize.x;
  for (int theme = 0; theme < 2; ++theme) {
    const double window_bg = theme == 0 ? 0.06 * 255 : 255;
    for (std::uint8_t band = 0; band < 8; ++band) {
      const auto colours = report_texts::pr_band_colors(band, theme == 0).value();
      const int x = static_cast<int>(std::lround((at[theme][band].x - 0.5F) * scale));
      const int y = static_cast<int>(std::lround((at[theme][band].y - 0.5F) * scale));
      const std::size_t i =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width) + static_cast<std::size_t>(x)) * 4;
      ASSERT_LT(i + 2, shot.rgba.size());
      const std::uint8_t channels[3] = {colours.background.r, colours.background.g, colours.background.b};
      for (int c = 0; c < 3; ++c) {
        // Premultiplied: base * 46/255 is already the colour's share.
        const double want = channels[c] + window_bg * (1.0 - 46.0 / 255.0);
        EXPECT_NEAR(shot.rgba[i + static_cast<std::size_t>(c)], want, 3.0)
            << "band " << int(band) << (theme == 0 ? " dark" : " light") << " channel " << c;
      }
    }
  }
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_table
