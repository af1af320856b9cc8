/*
 * Draws the app shell in a real window and judges the captured pixels by how many colours they
 * hold and how many differ from the first pixel. The same picture is then saved as a PNG, whose
 * size is checked too.
 */
#include "quillhaven/shell/app.hpp"
#include "quillhaven/shell/screenshot.hpp"
#include "quillhaven/shell/window.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using namespace quillhaven;

// Opens the real window (under Xvfb in CTest), draws a few frames of the shell and checks the picture.
TEST(GuiSmoke, ShellRendersAndScreenshotIsNotBlank) {
  auto window = Window::open(WindowOptions{.width = 800, .height = 600});
  ASSERT_TRUE(window) << window.error();
  App app;
  Screenshot shot;
  for (int i = 0; i < 5; ++i) (*window)->frame([&] { app.draw(); }, i == 4 ? &shot : nullptr);
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 600);

  std::set<std::uint32_t> colours;
  std::size_t differing = 0;
  const auto* px = shot.rgba.data();
  // Packs red, green and blue into one number; alpha is left out of the comparison.
  const std::uint32_t first = px[0] | px[1] << 8 | px[2] << 16;
  for (std::size_t i = 0; i < shot.rgba.size(); i += 4) {
    const std::uint32_t c = px[i] | px[i + 1] << 8 | px[i + 2] << 16;
    colours.insert(c);
    differing += c != first;
  }
  EXPECT_GT(colours.size(), 4u) << "the frame is a flat colour";
  // At 800 x 600 there are 480000 pixels, so more than 480 must differ from the corner pixel.
  EXPECT_GT(differing, shot.rgba.size() / 4 / 1000) << "almost nothing was drawn";

  const auto out = std::filesystem::temp_directory_path() / "quillhaven-gui-smoke.png";
  std::string error;
  ASSERT_TRUE(save_png(shot, out, error)) << error;
  EXPECT_GT(std::filesystem::file_size(out), 1000u);
}

}  // namespace
