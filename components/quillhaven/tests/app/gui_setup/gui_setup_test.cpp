#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/headless_imgui.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_core/utf8.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

using namespace quillhaven;
using namespace quillhaven::app::gui_setup;
namespace fs = std::filesystem;

const fs::path kDejaVu = kDefaultFontFile;
const fs::path kLoma = "/usr/share/fonts/truetype/tlwg/Loma.ttf";
const fs::path kWqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

std::vector<SystemFont> missing_fonts(const fs::path& folder) {
  std::vector<SystemFont> table;
  for (const char* name : {"sys_cjk_sc", "sys_cjk_tc", "sys_cjk_jp", "sys_cjk_kr", "sys_thai"}) {
    table.push_back({name, folder / (std::string(name) + ".ttf")});
  }
  return table;
}

TEST(GuiFonts, WithoutSystemFontsTheFamiliesKeepTheDefaults) {
  krev_core::TempDir temp;
  FontDefinitions definitions = default_font_definitions();
  add_icon_font(definitions);
  const auto defaults = definitions.proportional;
  const auto table = missing_fonts(temp.path());
  add_system_fonts(definitions, table);
  ensure_game_font_family(definitions);
  EXPECT_EQ(definitions.proportional, defaults);
  EXPECT_EQ(definitions.families.at(std::string(kGameFontFamily)), defaults);
  EXPECT_EQ(definitions.font_data.size(), defaults.size());
}

// Unreadable entries (a folder, a dangling link, an empty file, a missing file) are skipped; a later row
// of the same name takes its place; a name already registered is neither registered nor appended again.
TEST(GuiFonts, SystemFontsAreAppendedInTableOrderOnceEach) {
  krev_core::TempDir temp;
  fs::create_directory(temp.path() / "folder.ttf");
  fs::create_symlink(temp.path() / "nowhere.ttf", temp.path() / "dangling.ttf");
  std::ofstream(temp.path() / "empty.ttf").close();
  FontDefinitions definitions = default_font_definitions();
  definitions.font_data.emplace("sys_cjk_tc", FontData{});
  definitions.proportional.emplace_back("sys_cjk_tc");
  const std::vector<SystemFont> table = {
      {"sys_cjk_sc", temp.path() / "folder.ttf"},
      {"sys_cjk_sc", temp.path() / "dangling.ttf"},
      {"sys_cjk_sc", temp.path() / "empty.ttf"},
      {"sys_cjk_sc", kWqy},
      {"sys_cjk_tc", kWqy},
      {"sys_thai", temp.path() / "missing.ttf"},
      {"sys_thai", kLoma},
      {"sys_cjk_sc", kLoma},
  };
  add_system_fonts(definitions, table);
  add_system_fonts(definitions, table);
  ensure_game_font_family(definitions);
  const std::vector<std::string> expected = {"default", "sys_cjk_tc", "sys_cjk_sc", "sys_thai"};
  EXPECT_EQ(definitions.proportional, expected);
  EXPECT_EQ(definitions.families.at("GameFont"), expected);
  EXPECT_TRUE(definitions.font_data.at("sys_cjk_tc").builtin()) << "the registered font was replaced";
  EXPECT_TRUE(font_has_glyph(definitions.font_data.at("sys_thai"), U'ก'));
  EXPECT_TRUE(font_has_glyph(definitions.font_data.at("sys_cjk_sc"), U'中'));
}

TEST(GuiFonts, GameFontFamilyIsNotReplacedOnceItExists) {
  FontDefinitions definitions;
  definitions.proportional = {"default"};
  definitions.families.emplace("GameFont", std::vector<std::string>{"game_regular"});
  ensure_game_font_family(definitions);
  EXPECT_EQ(definitions.families.at("GameFont"), std::vector<std::string>{"game_regular"});
}

// The mapping holds the file's bytes for as long as any copy of the font data lives.
TEST(GuiFonts, MappedFontBytesOutliveTheDefinitionsTheyCameFrom) {
  std::ifstream in(kLoma, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FontData kept;
  {
    FontDefinitions definitions;
    add_system_fonts(definitions, std::vector<SystemFont>{{"sys_thai", kLoma}});
    kept = definitions.font_data.at("sys_thai");
  }
  ASSERT_EQ(kept.bytes.size(), file.size());
  EXPECT_TRUE(std::equal(kept.bytes.begin(), kept.bytes.end(), file.begin(),
                         [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
}

// The Debian icon font lacks some of the program's icons; those are drawn into the atlas, from a stand-in
// glyph of the same meaning where the font has one.
TEST(GuiFonts, IconFontCoversTheIconsButThoseDrawnIntoTheAtlas) {
  FontDefinitions definitions;
  add_icon_font(definitions);
  ASSERT_TRUE(definitions.font_data.contains(std::string(kIconFontName))) << "fonts-material-design-icons-iconfont";
  std::set<char32_t> missing;
  for (char32_t c : icon_code_points()) {
    if (!font_has_glyph(definitions.font_data.at(std::string(kIconFontName)), c)) missing.insert(c);
  }
  EXPECT_EQ(missing, (std::set<char32_t>{0xE83E, 0xE5F4, 0xE444, 0xE446, 0xE19A, 0xE5BA, 0xE0F4, 0xE196, 0xE198, 0xE26E,
                                         0xE2D8, 0xE2F2, 0xE184, 0xE4E0, 0xE68E, 0xE13A, 0xE17A, 0xE0F2, 0xE2CE, 0xE5A4,
                                         0xE6A8, 0xE6A6, 0xE5A6, 0xE46A, 0xE9B8, 0xE9D0, 0xE1DE, 0xE20C, 0xE220, 0xE2CA,
                                         0xE33C, 0xE4A6, 0x2705, 0x274C, 0x2796, 0x2753, 0x25CF, 0xE224, 0xE182, 0xE1D6,
                                         0xEE0A, 0xE0A6, 0xEC34, 0x23F1, 0xE34C, 0xE2F0, 0xE10E,
                                         // The annotation tool strip.
                                         0xE1DC, 0xE026, 0xE6F0, 0xE6D2, 0xE18A, 0xE45E, 0xE4B0, 0xE21E, 0xE2FA}));
  for (char32_t c : missing) {
    const char32_t stand_in = icon_stand_in(c);
    if (stand_in != 0) {
      EXPECT_TRUE(font_has_glyph(definitions.font_data.at(std::string(kIconFontName)), stand_in));
    }
  }
  // Play, pause and the ten-second jumps sit in the font as other pictures; theirs come from stand-ins.
  for (char32_t c : icon_code_points()) {
    if (!icon_font_picture_differs(c)) continue;
    EXPECT_NE(icon_stand_in(c), 0U) << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_TRUE(font_has_glyph(definitions.font_data.at(std::string(kIconFontName)), icon_stand_in(c)));
  }
  EXPECT_TRUE(icon_font_picture_differs(0xE3D0));
  EXPECT_TRUE(icon_font_picture_differs(0xE038)) << "the font's play button stands where the reset glyph goes";
  EXPECT_FALSE(icon_font_picture_differs(0xE87C));
  EXPECT_TRUE(icon_font_picture_differs(0xE30C)) << "the font's desktop stands where the search glyph goes";
  EXPECT_TRUE(icon_font_picture_differs(0xE6B8)) << "the font's share button stands where the ruler goes";
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const krev_core::Utf8Unit unit = krev_core::decode_utf8(text, i);
    out.push_back(unit.code_point);
    i += unit.length;
  }
  return out;
}

class GuiContextTest : public testing::Test {
 protected:
  qh_test::HeadlessImGui imgui;
  GuiContext context;

  // The default fonts with `bytes` as the game family's first font, the interface font after it.
  static AppliedFonts with_game_font(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    AppliedFonts applied;
    applied.definitions = default_font_definitions();
    applied.definitions.font_data.emplace("game", FontData{bytes, *bytes, 0});
    applied.definitions.families.emplace(std::string(kGameFontFamily),
                                         std::vector<std::string>{"game", std::string(kDefaultFontName)});
    return applied;
  }
};

// Both families hold every catalogue character and every icon, the hand-drawn ones with ink in them,
// and the atlas stays within one 4096 x 4096 texture.
TEST_F(GuiContextTest, AtlasHoldsCatalogueTextAndIconsInBothFamilies) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ASSERT_TRUE(set_up_gui_context(context, atlas));
  EXPECT_LE(atlas.TexWidth, 4096);
  EXPECT_LE(atlas.TexHeight, 4096);
  const std::vector<std::string> expected = {"default",    "icons",      "sys_cjk_sc", "sys_cjk_tc",
                                             "sys_cjk_jp", "sys_cjk_kr", "sys_thai"};
  EXPECT_EQ(context.fonts.definitions.proportional, expected);
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  for (std::string_view family : {std::string_view(), kGameFontFamily}) {
    const ImFont* font = family_font(context.fonts, atlas, family);
    ASSERT_NE(font, nullptr) << family;
    std::set<char32_t> missing;
    quillhaven_i18n::translation_backend().for_each_text([&](std::string_view text) {
      for (char32_t c : code_points(text)) {
        if (c >= 0x20 && (c > IM_UNICODE_CODEPOINT_MAX || !font->FindGlyphNoFallback(static_cast<ImWchar>(c))))
          missing.insert(c);
      }
    });
    EXPECT_TRUE(missing.empty()) << family << ": " << missing.size() << " characters without a glyph";
    for (char32_t icon : icon_code_points()) {
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(icon));
      ASSERT_NE(glyph, nullptr) << std::hex << static_cast<unsigned>(icon);
      int ink = 0;
      for (int y = static_cast<int>(glyph->V0 * height); y < static_cast<int>(glyph->V1 * height); ++y) {
        for (int x = static_cast<int>(glyph->U0 * width); x < static_cast<int>(glyph->U1 * width); ++x) {
          ink += pixels[y * width + x] > 128;
        }
      }
      // The three dots of "more" have 12; the line tool's stand-in is one thin rule.
      EXPECT_GE(ink, icon == 0xE6D2 ? 8 : 12) << std::hex << static_cast<unsigned>(icon);
    }
  }
}

// Symbols of chat and game texts come from the fonts; a character no font has draws as the first font's own
// missing-glyph picture, not as a "?" that reads like text.
TEST_F(GuiContextTest, SymbolsHaveGlyphsAndAMissingCharacterShowsTheMissingGlyphBox) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ASSERT_TRUE(set_up_gui_context(context, atlas));
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  const auto ink = [&](const ImFontGlyph* glyph) {
    int count = 0;
    for (int y = static_cast<int>(glyph->V0 * height); y < static_cast<int>(glyph->V1 * height); ++y) {
      for (int x = static_cast<int>(glyph->U0 * width); x < static_cast<int>(glyph->U1 * width); ++x) {
        count += pixels[y * width + x] > 128;
      }
    }
    return count;
  };
  for (std::string_view family : {std::string_view(), kGameFontFamily}) {
    const ImFont* font = family_font(context.fonts, atlas, family);
    ASSERT_NE(font, nullptr);
    // The anchor, an arrow, a star, a check mark, an envelope and the warning sign.
    for (char32_t symbol : {0x2693, 0x2192, 0x2605, 0x2714, 0x2709, 0x26A0}) {
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(symbol)), nullptr)
          << family << " " << std::hex << static_cast<unsigned>(symbol);
    }
    EXPECT_EQ(font->FallbackChar, IM_UNICODE_CODEPOINT_INVALID) << family;
    const ImFontGlyph* missing = font->FindGlyph(static_cast<ImWchar>(0x0D9E));  // a Sinhala letter
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(0x0D9E)), nullptr) << "no font has it";
    EXPECT_NE(missing, font->FindGlyphNoFallback('?'));
    EXPECT_GT(ink(missing), 12) << "a visible box";
  }
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Game fonts that FreeType opens but that crashed the former rasteriser (an over-read while opening, a
// glyph look-up, the packer, an assertion): the first byte is the face index, the rest the font. Each is
// asked for glyphs and installed in front of the interface font; the atlas builds, and the family draws
// with what it can read.
TEST_F(GuiContextTest, DamagedGameFontsLeaveTheAtlasWhole) {
  const fs::path folder = qh_test_paths::source_dir() / "components/quillhaven/fuzz/corpus/gui_font";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("game_font-")) files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 7U);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(read_file(file));
    ASSERT_GE(bytes->size(), 2U);
    const FontData game{bytes, std::span(*bytes).subspan(1), (*bytes)[0]};
    for (char32_t c : {U'A', U'\u4E2D', U'\uE83E'}) (void)font_has_glyph(game, c);
    AppliedFonts applied;
    applied.definitions = default_font_definitions();
    applied.definitions.font_data.emplace("game", game);
    applied.definitions.families.emplace(std::string(kGameFontFamily),
                                         std::vector<std::string>{"game", std::string(kDefaultFontName)});
    ImFontAtlas atlas;
    ASSERT_TRUE(apply_font_definitions(applied, atlas));
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    ASSERT_NE(pixels, nullptr);
    for (std::string_view family : {std::string_view(), kGameFontFamily}) {
      const ImFont* font = family_font(applied, atlas, family);
      ASSERT_NE(font, nullptr);
      EXPECT_NE(font->FindGlyphNoFallback('A'), nullptr) << family;
      EXPECT_NE(font->FindGlyphNoFallback(0x0416), nullptr) << family << ": Cyrillic from the interface font";
    }
  }
}

// The offset and length of a table of a font file.
std::pair<std::size_t, std::size_t> font_table(const std::vector<std::uint8_t>& bytes, std::string_view tag) {
  const auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(bytes.at(at) << 8 | bytes.at(at + 1)); };
  for (std::size_t table = 0; table < u16(4); ++table) {
    const std::size_t record = 12 + 16 * table;
    if (std::string(bytes.begin() + static_cast<std::ptrdiff_t>(record),
                    bytes.begin() + static_cast<std::ptrdiff_t>(record) + 4) == tag) {
      return {u16(record + 8) << 16 | u16(record + 10), u16(record + 12) << 16 | u16(record + 14)};
    }
  }
  ADD_FAILURE() << "no " << tag << " table";
  return {0, 0};
}

// The interface font with its hhea ascender set to `units` and its descender to 0: sized to the interface's
// 16 pixels, its glyphs grow by 2384 / `units`.
std::vector<std::uint8_t> font_with_line(const fs::path& path, std::uint8_t units) {
  std::vector<std::uint8_t> bytes = read_file(path);
  const std::size_t hhea = font_table(bytes, "hhea").first;
  bytes.at(hhea + 4) = 0;
  bytes.at(hhea + 5) = units;
  bytes.at(hhea + 6) = 0;
  bytes.at(hhea + 7) = 0;
  return bytes;
}

// A font whose glyphs come out too large for the atlas gives none of them (each some 90 pixels wide; the
// whole font some 300 million pixels); the next font of the family does.
TEST_F(GuiContextTest, GlyphsTooLargeForTheAtlasComeFromTheNextFont) {
  for (std::uint8_t units : {250, 60}) {
    SCOPED_TRACE(units);
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(font_with_line(kDejaVu, units));
    AppliedFonts applied = with_game_font(bytes);
    ImFontAtlas atlas;
    ASSERT_TRUE(apply_font_definitions(applied, atlas));
    EXPECT_TRUE(font_has_glyph(applied.definitions.font_data.at("game"), U'A')) << "FreeType reads the font";
    const ImFont* interface_font = family_font(applied, atlas, "");
    const ImFont* game = family_font(applied, atlas, kGameFontFamily);
    ASSERT_NE(game, nullptr);
    for (char c : std::string_view("Ag")) {
      const ImFontGlyph* glyph = game->FindGlyphNoFallback(static_cast<ImWchar>(c));
      ASSERT_NE(glyph, nullptr) << c;
      EXPECT_EQ(glyph->AdvanceX, interface_font->FindGlyphNoFallback(static_cast<ImWchar>(c))->AdvanceX) << c;
      EXPECT_LE(glyph->X1 - glyph->X0, kInterfaceFontSize) << c;
    }
  }
}

// A font whose glyphs have no outlines (its loca table all zeros) gives thousands of glyphs without width,
// more than the atlas's packer places; it is left out and the next font of the family serves.
TEST_F(GuiContextTest, AFontOfBlankGlyphsIsLeftOut) {
  auto blank = read_file(kDejaVu);
  const auto [loca, length] = font_table(blank, "loca");
  std::fill_n(blank.begin() + static_cast<std::ptrdiff_t>(loca), length, 0);
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(blank));
  AppliedFonts applied = with_game_font(bytes);
  ImFontAtlas atlas;
  ASSERT_TRUE(apply_font_definitions(applied, atlas));
  EXPECT_TRUE(font_has_glyph(applied.definitions.font_data.at("game"), U'A')) << "FreeType reads the font";
  const ImFont* game = family_font(applied, atlas, kGameFontFamily);
  ASSERT_NE(game, nullptr);
  const ImFontGlyph* glyph = game->FindGlyphNoFallback('A');
  ASSERT_NE(glyph, nullptr);
  EXPECT_GT(glyph->X1 - glyph->X0, 4.0F) << "drawn from the interface font";
}

// Texts keep the widths they had before the atlas was built with FreeType, which rounds advances up: the
// widths below are those of the former atlas, whose advances were rounded to the nearest pixel.
TEST_F(GuiContextTest, TextsKeepTheirWidths) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ASSERT_TRUE(set_up_gui_context(context, atlas));
  const ImFont* font = family_font(context.fonts, atlas, "");
  ASSERT_NE(font, nullptr);
  const std::pair<const char*, float> widths[] = {
      {"Replay Inspector", 115.0F},
      {"Manually Open Replay File...", 194.0F},
      {"Autoload Latest Replay", 156.0F},
      {"Osprey destroyed - Osprey (Wren)", 234.0F},
      {"\u041D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0438", 77.0F},
      {"0123456789 %:.,", 120.0F},
  };
  for (const auto& [text, width] : widths) {
    EXPECT_EQ(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0F, text).x, width) << text;
  }
}

TEST_F(GuiContextTest, WithoutAnyFontFileTheBuiltInFontServes) {
  krev_core::TempDir temp;
  FontSources sources{temp.path() / "a.ttf", temp.path() / "b.ttf", missing_fonts(temp.path())};
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ASSERT_TRUE(set_up_gui_context(context, atlas, sources));
  EXPECT_EQ(context.fonts.definitions.proportional, std::vector<std::string>{"default"});
  EXPECT_EQ(context.fonts.family_names, (std::vector<std::string>{"", "GameFont"}));
  ASSERT_EQ(atlas.Fonts.Size, 2);
  EXPECT_NE(atlas.Fonts[0]->FindGlyphNoFallback('A'), nullptr);
  EXPECT_NE(atlas.Fonts[0]->FindGlyphNoFallback(0xE83E), nullptr) << "hand-drawn icons need no font";
  EXPECT_EQ(atlas.Fonts[0]->FallbackChar, IM_UNICODE_CODEPOINT_INVALID) << "a drawn box, not \"?\"";
}

TEST(GuiTheme, EffectiveTheme) {
  struct Case {
    ThemePreference preference;
    std::optional<Theme> system;
    Theme fallback;
    Theme expected;
  };
  const Case cases[] = {
      {ThemePreference::Dark, Theme::Light, Theme::Light, Theme::Dark},
      {ThemePreference::Light, Theme::Dark, Theme::Dark, Theme::Light},
      {ThemePreference::System, Theme::Light, Theme::Dark, Theme::Light},
      {ThemePreference::System, std::nullopt, Theme::Dark, Theme::Dark},
      {ThemePreference::System, std::nullopt, Theme::Light, Theme::Light},
  };
  for (const Case& c : cases) {
    GuiOptions options;
    options.theme_preference = c.preference;
    options.system_theme = c.system;
    options.fallback_theme = c.fallback;
    EXPECT_EQ(effective_theme(options), c.expected) << static_cast<int>(c.preference);
  }
}

std::unique_ptr<state::tab_state::TabState> working_state() {
  return state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
}

TEST(GuiTheme, StoredZoomThemeAndLocaleAreApplied) {
  qh_test::HeadlessImGui imgui;
  GuiContext context;
  context.options.dark_style = dark_style();
  context.options.light_style = light_style();
  auto state = working_state();
  {
    auto lock = state->settings->write();
    auto& settings = state->settings->value().settings;
    settings.zoom_factor = 1.5F;
    settings.theme = quillhaven_config::settings::Theme::Light;
    settings.locale = "ja";
  }
  std::vector<std::string> locales;
  apply_persisted_gui_settings(context, *state, [&](std::string locale) { locales.push_back(std::move(locale)); });
  EXPECT_EQ(context.options.zoom_factor, 1.5F);
  EXPECT_EQ(context.options.theme_preference, ThemePreference::Light);
  EXPECT_EQ(state->effective_theme, Theme::Light);
  EXPECT_EQ(locales, std::vector<std::string>{"ja"});
  EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.5F);
  EXPECT_EQ(ImGui::GetStyle().FramePadding.x, light_style().FramePadding.x * 1.5F);
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, light_style().Colors[ImGuiCol_WindowBg].x);
}

// No saved locale leaves the translation back end's choice; following the system with no known system
// theme draws the fallback theme; a damaged zoom draws at 1.
TEST(GuiTheme, NoSavedLocaleAndUnknownSystemTheme) {
  qh_test::HeadlessImGui imgui;
  GuiContext context;
  context.options.dark_style = dark_style();
  context.options.light_style = light_style();
  auto state = working_state();
  state->effective_theme = Theme::Light;
  {
    auto lock = state->settings->write();
    auto& settings = state->settings->value().settings;
    settings.zoom_factor = std::numeric_limits<float>::quiet_NaN();
    settings.theme = quillhaven_config::settings::Theme::System;
    settings.locale.reset();
  }
  bool asked = false;
  apply_persisted_gui_settings(context, *state, [&](std::string) { asked = true; });
  EXPECT_FALSE(asked);
  EXPECT_EQ(state->effective_theme, Theme::Dark);
  EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.0F);
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, dark_style().Colors[ImGuiCol_WindowBg].x);
}

// A 2 x 2 PNG made by Python's zlib and struct modules: each row an opaque red pixel, then a half-transparent
// blue one.
constexpr std::uint8_t kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x11, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x42, 0x0d, 0x0c, 0x30, 0x06, 0x00, 0x3e, 0x59, 0x06,
    0xfb, 0xc0, 0xe4, 0xfe, 0x7b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST(GuiImages, LoadersReadFilesAndDecodePngAndSvg) {
  krev_core::TempDir temp;
  ImageLoaders loaders;
  EXPECT_FALSE(loaders.load_bytes(kPng, 8)) << "nothing decodes before the loaders are installed";
  install_image_loaders(loaders);
  std::ofstream(temp.path() / "a.png", std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
  std::ofstream(temp.path() / "b.svg")
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#00ff00"/></svg>)";
  std::ofstream(temp.path() / "c.txt") << "not a picture";

  auto png = loaders.load_uri("file://" + (temp.path() / "a.png").string(), 8);
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png->width, 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(png->data.begin(), png->data.begin() + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(png->data.begin() + 4, png->data.begin() + 8),
            (std::vector<std::uint8_t>{0, 0, 255, 128}));

  auto svg = loaders.load_uri((temp.path() / "b.svg").string(), 16);
  ASSERT_TRUE(svg) << svg.error();
  EXPECT_EQ(svg->width, 16u);
  EXPECT_EQ(svg->data[1], 255) << "green";

  EXPECT_FALSE(loaders.load_uri((temp.path() / "c.txt").string(), 8));
  EXPECT_FALSE(loaders.load_uri((temp.path() / "missing.png").string(), 8));
  EXPECT_FALSE(loaders.load_uri(temp.path().string(), 8)) << "a folder";
}

}  // namespace
