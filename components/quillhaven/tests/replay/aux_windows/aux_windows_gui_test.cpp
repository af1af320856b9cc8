// A text viewer with text, one with a picture and a realtime armor viewer in a real window (under Xvfb
// in CTest), written as a PNG for a look by eye.
#include "krev_core/temp_dir.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/replay/aux_windows/gl_textures.hpp"
#include "quillhaven/replay/session_steps/ports.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <iterator>
#include <set>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

// A small striped picture as PNG bytes, written by the program's own PNG writer.
std::vector<std::uint8_t> striped_png() {
  // The picture is 96 by 64 pixels with four bytes each, so the buffer must be resized to 24576
  // bytes before the loops write through the pointer.
  app::shell::Screenshot picture;
  picture.width = 96;
  picture.height = 64;
  picture.rgba.resize(std::size_t{96} * 64 * 4);
  for (std::size_t y = 0; y < 64; ++y) {
    for (std::size_t x = 0; x < 96; ++x) {
      // Rows follow each other without padding: pixel x=1, y=1 starts at (96 + 1) * 4 = 388.
      auto* p = &picture.rgba[(y * 96 + x) * 4];
      // Reaches 95 * 2 + 60 = 250 at the right edge, and blue reaches 63 * 3 + 40 = 229 at the
      // bottom, so neither wraps around in a byte.
      p[0] = static_cast<std::uint8_t>(x * 2 + 60);
      // Green alternates between 200 and 40 in squares of eight pixels, as the sum of the two
      // square numbers is odd or even.
      p[1] = static_cast<std::uint8_t>((x / 8 + y / 8) % 2 ? 200 : 40);
      p[2] = static_cast<std::uint8_t>(y * 3 + 40);
      p[3] = 255;
    }
  }
  // The file goes away with this directory at the end of the function; the return value has been
  // read by then.
  krev_core::TempDir dir;
  std::string error;
  EXPECT_TRUE(app::shell::save_png(picture, dir.path() / "flag.png", error)) << error;
  std::ifstream in(dir.path() / "flag.png", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AuxWindowsOnScreen, TextPictureAndArmorViewers) {
  // Fixes the language so that the picture does not depend on what was set before.
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 1280;
  options.height = 800;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  auto window = std::move(*opened);

  app::gui_setup::ImageLoaders loaders;
  app::gui_setup::install_image_loaders(loaders);
  // Created once and shared by both viewers. Uploading a picture needs a current GL context, and
  // the window opened above provides it.
  auto textures = replay::aux_windows::gl_image_textures(std::move(loaders));
  std::vector<replay::session_steps::PlaintextViewer> viewers;
  viewers.push_back(replay::aux_windows::plaintext_viewer(
      replay::aux_windows::TextViewer::create(
          "content/GameParams/ship_list.xml",
          replay::aux_windows::TextFile{"<ships>\n  <ship id=\"PASB017\" name=\"Montana\"/>\n"
                                        "  <ship id=\"PJSB018\" name=\"Yamato\"/>\n</ships>\n",
                                        "xml"}),
      textures));
  viewers.push_back(replay::aux_windows::plaintext_viewer(
      replay::aux_windows::TextViewer::create("gui/flags/usa.png", replay::aux_windows::ImageFile{striped_png()}),
      textures));
  auto sizes = std::make_shared<replay::aux_windows::cfg::Guarded<replay::aux_windows::cfg::WindowSizes>>();
  // A saved size for the armor viewer; without a record it would open at its default of 900 by
  // 700.
  sizes->set(
      {{replay::aux_windows::cfg::WindowKind::ArmorViewer, {std::array{620.0F, 420.0F}, std::nullopt, false, false}}});
  // The viewer is wrapped in a lock because the frame step gets it through a shared handle. The
  // empty second argument means that no check of known ships is passed.
  auto armor = util::threads::make_shared_locked(replay::aux_windows::create_realtime_armor_viewer(
      {"PASB017", "Montana", "captain_k", nullptr, 42, {}}, {}, sizes));
  // An empty drawing callback: this picture covers the window and its panel, not a 3D model.
  const auto armor_step = replay::aux_windows::armor_window_step({});
  const auto armor_window = replay::aux_windows::armor_viewer_window(armor);

  app::shell::Screenshot shot;
  // The first frame places the windows and the fourth is captured, which leaves the frames between
  // for layout and for the picture to appear.
  for (int i = 0; i < 4; ++i) {
    window->frame(
        [&] {
          // ImGui applies a next-window position to the very next Begin, so each call must stand
          // directly before the window it is meant for. Later frames set none and the windows stay
          // where they are.
          if (i == 0) {
            ImGui::SetNextWindowPos(ImVec2(20, 20));
            viewers[0].show();
            ImGui::SetNextWindowPos(ImVec2(680, 20));
            viewers[1].show();
            ImGui::SetNextWindowPos(ImVec2(20, 520), ImGuiCond_Appearing);
            armor_step(armor_window);
          } else {
            for (const auto& viewer : viewers) viewer.show();
            armor_step(armor_window);
          }
        },
        i == 3 ? &shot : nullptr);
  }
  // The striped picture alone has far more than twenty colours, so a lower count means that it was
  // not drawn.
  EXPECT_GT(qh_test::distinct_colours(shot), 20u) << "the windows look blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-replay-aux-windows.png", error))
      << error;
}

}  // namespace
