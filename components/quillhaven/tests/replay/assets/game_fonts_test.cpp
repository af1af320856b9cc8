// The "GameFont" family: names by position, replacement on a second install, the proportional copy
// without game fonts, and the atlas built from it drawing CJK text with the game's fonts.
#include "quillhaven/replay/assets/game_fonts.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::assets;

// Has to be installed on the machine that runs the test; the atlas test asserts that it was read.
const std::filesystem::path kWqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Thirty-two equal bytes that can be recognised by their first one. They are no real font, so they
// serve only where definitions are compared and no atlas is built.
krev_minimap_renderer::FontBytes bytes(std::uint8_t tag) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(32, tag));
}
// Gives empty bytes when the file is missing, so callers check for that.
krev_minimap_renderer::FontBytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

GameFonts fonts_of(krev_minimap_renderer::FontBytes primary, std::vector<krev_minimap_renderer::FontBytes> further) {
  GameFonts fonts;
  fonts.primary_data = std::move(primary);
  fonts.fallback_data = std::move(further);
  return fonts;
}

// `at` throws when the family is absent, which fails the test at once; an empty list would not say
// why.
const std::vector<std::string>& game_family(const app::gui_setup::FontDefinitions& definitions) {
  return definitions.families.at(std::string(app::gui_setup::kGameFontFamily));
}

TEST(GameFonts, FurtherFontsAreNamedByPosition) {
  struct Case {
    std::size_t further;
    std::vector<std::string> family;
  };
  // The first number counts the fonts after the primary one. In the last row the fourth and fifth
  // share one name, so six fonts give a family of five.
  const Case cases[] = {
      {0, {"game_font_primary"}},
      {2, {"game_font_primary", "game_font_ko", "game_font_jp"}},  // say only Japanese and Chinese were found
      {3, {"game_font_primary", "game_font_ko", "game_font_jp", "game_font_cn"}},
      {5, {"game_font_primary", "game_font_ko", "game_font_jp", "game_font_cn", "game_font_fallback"}},
  };
  for (const auto& c : cases) {
    auto definitions = app::gui_setup::default_font_definitions();
    std::vector<krev_minimap_renderer::FontBytes> further;
    // The further fonts are tagged 10, 11, 12 and so on, apart from the primary's 1, so the first
    // byte tells which font a name ended up with.
    for (std::size_t i = 0; i < c.further; ++i) further.push_back(bytes(static_cast<std::uint8_t>(10 + i)));
    install_game_fonts(definitions, fonts_of(bytes(1), further));
    EXPECT_EQ(game_family(definitions), c.family) << c.further;
    EXPECT_EQ(definitions.font_data.at("game_font_primary").bytes[0], 1);
    if (c.further >= 2) {
      // The Japanese name belongs to the second further font, index 1, hence 11.
      EXPECT_EQ(definitions.font_data.at("game_font_jp").bytes[0], 11);
    }
    if (c.further == 5) {
      // Fonts 13 and 14 both go to this name, and the later one overwrites the earlier.
      EXPECT_EQ(definitions.font_data.at("game_font_fallback").bytes[0], 14);  // the last one
    }
  }
}

TEST(GameFonts, WithoutFontsTheFamilyCopiesTheProportionalOneOnceAndGameFontsReplaceIt) {
  auto definitions = app::gui_setup::default_font_definitions();
  // An extra entry makes the list differ from the defaults, so the check below proves that the
  // current list is copied.
  definitions.proportional.push_back("extra");
  install_game_fonts(definitions, std::nullopt);
  EXPECT_EQ(game_family(definitions), definitions.proportional);

  install_game_fonts(definitions, fonts_of(bytes(1), {bytes(2)}));
  // A snapshot to compare with after the installs that must change nothing.
  const auto installed = definitions;
  EXPECT_EQ(game_family(definitions), (std::vector<std::string>{"game_font_primary", "game_font_ko"}));
  // No fonts later, or fonts without bytes, leave the game fonts in place.
  install_game_fonts(definitions, std::nullopt);
  install_game_fonts(definitions, GameFonts{});
  EXPECT_EQ(game_family(definitions), game_family(installed));
  // The same address, not just equal bytes, shows that the font data was left alone.
  EXPECT_EQ(definitions.font_data.at("game_font_ko").bytes.data(), installed.font_data.at("game_font_ko").bytes.data());
  // The same fonts twice give the same definitions; new fonts replace the old data of each name.
  install_game_fonts(definitions, fonts_of(bytes(1), {bytes(2)}));
  EXPECT_EQ(game_family(definitions), game_family(installed));
  install_game_fonts(definitions, fonts_of(bytes(7), {}));
  // The family is rebuilt and not extended: with a single new font, "game_font_ko" drops out of
  // the list.
  EXPECT_EQ(game_family(definitions), std::vector<std::string>{"game_font_primary"});
  EXPECT_EQ(definitions.font_data.at("game_font_primary").bytes[0], 7);
}

TEST(GameFonts, TheAtlasDrawsChineseWithTheGameFontFamily) {
  // Gives ImGui a context without a window; the atlas is the test's own and not the one in ImGui's
  // IO.
  qh_test::HeadlessImGui gui;
  app::gui_setup::GuiContext context;
  context.fonts.definitions = app::gui_setup::default_font_definitions();
  ImFontAtlas atlas;
  const auto dejavu = file_bytes(app::gui_setup::kDefaultFontFile);
  const auto cjk = file_bytes(kWqy);
  // Both files are checked here, because missing ones come back as empty bytes and would only show
  // later as missing glyphs.
  ASSERT_FALSE(dejavu->empty());
  ASSERT_FALSE(cjk->empty());
  // Takes the place of the window: it installs the fonts in the definitions and builds the atlas
  // from them.
  ASSERT_TRUE(apply_game_fonts(context, atlas, fonts_of(dejavu, {cjk})));
  ImFont* game = app::gui_setup::family_font(context.fonts, atlas, app::gui_setup::kGameFontFamily);
  ASSERT_NE(game, nullptr);
  // The Chinese and the Latin character are asked of one ImFont, so the family's files must have
  // been merged into a single font.
  EXPECT_NE(game->FindGlyphNoFallback(static_cast<ImWchar>(U'设')), nullptr);
  EXPECT_NE(game->FindGlyphNoFallback(static_cast<ImWchar>(U'W')), nullptr);
}

}  // namespace
