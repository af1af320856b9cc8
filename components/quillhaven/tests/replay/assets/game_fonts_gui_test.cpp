// The game's fonts reaching the main window between two frames (under Xvfb in CTest): before, GameFont is
// the interface's font; after, Chinese text in GameFont has its glyphs. Written as a PNG for a look by eye.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/assets/game_fonts.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <iterator>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::assets;

// A file that cannot be opened gives empty bytes and no error.
krev_minimap_renderer::FontBytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

// Opens a real window, hands it new fonts between frames and checks three things: that the change
// waits for the next frame, that the family then lists the new fonts, and that the Chinese glyph
// is there.
TEST(GameFontsOnScreen, TheMainWindowTakesTheGameFontsBeforeItsNextFrame) {
  app::shell::WindowOptions options;
  options.width = 640;
  options.height = 240;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  auto window = std::move(*opened);

  const char* const text = "\xE8\xAE\xBE\xE7\xBD\xAE Settings";  // "设置 Settings"
  // Looked up before the change, to show that the family can be used from the start.
  ImFont* before =
      app::gui_setup::family_font(window->gui_context().fonts, *ImGui::GetIO().Fonts, app::gui_setup::kGameFontFamily);
  ASSERT_NE(before, nullptr);

  GameFonts fonts;
  fonts.primary_data = file_bytes(app::gui_setup::kDefaultFontFile);
  // The CJK file comes second in the family, behind the interface's own font. It will be called
  // "game_font_ko" because names go by position and not by language.
  fonts.fallback_data = {file_bytes("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")};
  window->change_fonts(game_fonts_change(fonts));
  // Nothing changes until the next frame begins.
  EXPECT_EQ(window->gui_context().fonts.definitions.font_data.count("game_font_primary"), 0U);

  app::shell::Screenshot shot;
  ImFont* game = nullptr;
  // The change is taken up as the first frame begins; the third frame is the one captured.
  for (int i = 0; i < 3; ++i) {
    window->frame(
        [&] {
          // Looked up again inside each frame, after the window has dealt with the change, and not
          // carried over from `before`.
          game = app::gui_setup::family_font(window->gui_context().fonts, *ImGui::GetIO().Fonts,
                                             app::gui_setup::kGameFontFamily);
          ImGui::SetNextWindowPos(ImVec2(20, 20));
          ImGui::SetNextWindowSize(ImVec2(600, 200));
          ImGui::Begin("Game fonts");
          // Only the first line uses the game font; the pop restores the interface font, so the
          // picture shows both.
          ImGui::PushFont(game);
          ImGui::TextUnformatted(text);
          ImGui::PopFont();
          ImGui::TextUnformatted("Interface font");
          ImGui::End();
        },
        i == 2 ? &shot : nullptr);
  }
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(window->gui_context().fonts.definitions.families.at(std::string(app::gui_setup::kGameFontFamily)),
            (std::vector<std::string>{"game_font_primary", "game_font_ko"}));
  // 0x8BBE is the first character of the text: its bytes E8 AE BE carry the bits 1000, 101110 and
  // 111110. The NoFallback form returns null for a missing glyph, where FindGlyph would return the
  // replacement and hide the failure.
  EXPECT_NE(game->FindGlyphNoFallback(static_cast<ImWchar>(0x8BBE)), nullptr);
  // A window that drew nothing would have just a few colours, so this catches an empty capture
  // before anyone looks at the PNG.
  EXPECT_GT(qh_test::distinct_colours(shot), 5U) << "the window looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-replay-fonts.png", error)) << error;
}

}  // namespace
