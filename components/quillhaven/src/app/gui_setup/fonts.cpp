#include "quillhaven/app/gui_setup/fonts.hpp"

#include "font_faces.hpp"

#include "qh_collab_ui/interaction/palette.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace quillhaven::app::gui_setup {

namespace {

constexpr std::array<char32_t, 91> kIconCodePoints = {
    0xE00C, 0xE30C, 0xE256, 0xE87C, 0xE83E, 0xE5D4, 0xE40A, 0xE150, 0xE5F4, 0xE61A, 0xE576, 0xE248, 0xE24A, 0xE4F8,
    // The settings tab's section headings.
    0xE8B8, 0xE2C8, 0xE265, 0xE0E5, 0xE7EF,
    // Replay menus and rows; the results table's sort arrows.
    0xE1CA, 0xE1D8, 0xE3D0, 0xE444, 0xE446, 0xE19A, 0xE5BA,
    // Opening in a new tab, copying, pasting, the game, the controls, the timeline, a token's state, the
    // listing's marker.
    0xE0F4, 0xE196, 0xE198, 0xE26E, 0xE2D8, 0xE2F2, 0xE184, 0xE4E0, 0xE68E,
    // The replay tab's rail, chat, session and board buttons, and a battle that was not recorded to its end.
    0xE138, 0xE13A, 0xE17A, 0xE0F2, 0xE31A, 0xE2CE,
    // The renderer's transport buttons.
    0xE5A4, 0xE6A8, 0xE1A0, 0xE39E, 0xE19E, 0xE6A6, 0xE5A6,
    // The captain-skill remarks of the results table.
    0xE46A, 0xE9B8, 0xE9D0,
    // The resource unpacker: file kinds, queue and file actions, and its filter, search and path bar.
    0xE1DE, 0xE230, 0xE2CA, 0xE23A, 0xE33C, 0xE3D6, 0xE220, 0xE20C, 0xE4A6, 0xE152, 0xE8B6, 0xE5CC, 0xE2C4, 0xE896,
    0xE2C8,
    // The armor viewer's pop-out button and its display options' reset buttons.
    0xE5DE, 0xE038,
    // The armor pane's control strip: hull, splash boxes (and the dot when shown), hidden panels, no gaps,
    // pen check.
    0xEA5A, 0xE1DA, 0x25CF, 0xE224, 0xE182, 0xE1D6,
    // The marks of the armor viewer's penetration check: penetrates, stopped, angle-dependent, no data. No
    // text font of the system has them.
    0x2705, 0x274C, 0x2796, 0x2753,
    // A shell's outcome in the armor analysis: detonation, ricochet, overpenetration, the HE and SAP marks
    // and the fuse that armed.
    0xEE0A, 0xE3DE, 0xE0A6, 0xE242, 0xEC34, 0x23F1,
    // The analysis window's button that takes a ship off the comparison.
    0xE4F6,
    // The player tracker's row menu button, notes mark and possible stream names.
    0xE1FE, 0xE34C, 0xE5CE,
    // The Stats tab's overview and line-chart tabs and a chart's Copy as Image (its Clear button shows the
    // annotation strip's eraser).
    0xE2F0, 0xE154, 0xE10E};

// Icons the installed icon font lacks at their own code point (or holds there as another picture) but
// holds as a picture of the same meaning elsewhere.
constexpr std::array<std::pair<char32_t, char32_t>, 62> kIconStandIns = {{
    {0xE0F4, 0xE89E},  // open in new
    {0xE184, 0xE86C},  // check circle
    {0xE196, 0xE14D},  // content copy
    {0xE198, 0xE14F},  // content paste
    {0xE26E, 0xE338},  // game pad
    {0xE2D8, 0xE312},  // keyboard
    {0xE2F2, 0xE922},  // timeline
    {0xE4E0, 0xE002},  // warning
    {0xE68E, 0xE838},  // star
    {0xE13A, 0xE5DF},  // arrow right
    {0xE17A, 0xE0B7},  // chat
    {0xE0F2, 0xE80D},  // share
    {0xE2CE, 0xE000},  // error
    {0xE248, 0xE161},  // save
    {0xE5A4, 0xE045},  // skip back
    {0xE6A8, 0xE020},  // rewind
    {0xE6A6, 0xE01F},  // fast forward
    {0xE5A6, 0xE044},  // skip forward
    {0xE1A0, 0xE059},  // back ten seconds
    {0xE39E, 0xE034},  // pause
    {0xE3D0, 0xE037},  // play
    {0xE19E, 0xE056},  // forward ten seconds
    {0xE46A, 0xE3A5},  // dazzle
    {0xE9B8, 0xE7F7},  // incoming-fire alert
    {0xE9D0, 0xE32A},  // tower defense (a shield)
    {0xE1DE, 0xE1BD},  // prototypes
    {0xE230, 0xE24D},  // file
    {0xE2CA, 0xE3F4},  // image
    {0xE23A, 0xE873},  // text file
    {0xE33C, 0xE3A1},  // audio
    {0xE3D6, 0xE2CC},  // queue a folder
    {0xE220, 0xE8F4},  // view
    {0xE20C, 0xE2C4},  // extract
    {0xE4A6, 0xE0B8},  // clear all
    {0xE24A, 0xE2C7},  // folder
    {0xE256, 0xE2C8},  // open folder
    {0xE5DE, 0xE89E},  // pop out
    {0xE038, 0xE8BA},  // reset to the default
    {0x2705, 0xE86C},  // check circle
    {0x274C, 0xE5C9},  // cancel
    {0x2796, 0xE15C},  // remove circle
    {0x2753, 0xE887},  // help
    {0x25CF, 0xE061},  // filled dot
    {0xE224, 0xE8F4},  // visibility
    {0xE182, 0xE86C},  // check circle
    {0xE1D6, 0xE1B3},  // crosshair
    {0xEA5A, 0xE532},  // a boat
    {0xEE0A, 0xE80E},  // flame
    {0xE3DE, 0xE0E4},  // an arrow turned away
    {0xE0A6, 0xE941},  // an arrow straight through
    {0xE242, 0xE3E4},  // a burst
    {0xEC34, 0xE55D},  // a pointed head
    {0x23F1, 0xE425},  // timer
    {0xE4F6, 0xE5CD},  // close
    {0xE1FE, 0xE5D4},  // a menu's three dots
    {0xE30C, 0xE8B6},  // search
    {0xE34C, 0xE873},  // notes
    {0xE5CE, 0xE639},  // a live stream
    {0xE2F0, 0xE871},  // dashboard
    {0xE154, 0xE6E1},  // a line chart
    {0xE10E, 0xE3F4},  // image
    {0xE150, 0xE26B},  // a bar chart (the Stats tab and its bar charts)
}};

// Icons the installed icon font holds at their own code point as a picture of another meaning; they are
// drawn from their stand-in instead.
constexpr std::array<char32_t, 27> kIconsWithOtherPicture = {
    0xE1A0, 0xE39E, 0xE3D0, 0xE19E, 0xE248, 0xE1DE, 0xE230, 0xE2CA, 0xE23A, 0xE33C, 0xE3D6, 0xE220, 0xE20C, 0xE4A6,
    0xE24A, 0xE256, 0xE5DE, 0xE3DE, 0xE242, 0xE038, 0xE4F6, 0xEA5A, 0xE1FE, 0xE30C, 0xE154, 0xE150, 0xE5CE};

std::expected<FontData, std::string> map_font(const std::filesystem::path& path) {
  auto mapped = MappedFile::open(path);
  if (!mapped) return std::unexpected(mapped.error());
  const auto bytes = (*mapped)->bytes();
  if (bytes.empty()) return std::unexpected(std::string("not a non-empty file"));
  return FontData{*mapped, bytes, 0};
}

}  // namespace

std::vector<SystemFont> system_fallback_fonts() {
  const std::filesystem::path noto_cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  const std::filesystem::path wqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  return {
      {"sys_cjk_sc", noto_cjk},
      {"sys_cjk_sc", wqy},
      {"sys_cjk_tc", noto_cjk},
      {"sys_cjk_tc", wqy},
      {"sys_cjk_jp", noto_cjk},
      {"sys_cjk_jp", wqy},
      {"sys_cjk_kr", noto_cjk},
      {"sys_cjk_kr", wqy},
      {"sys_thai", "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf"},
      {"sys_thai", "/usr/share/fonts/truetype/tlwg/Loma.ttf"},
  };
}

std::span<const char32_t> icon_code_points() {
  // The annotation tool strip's glyphs come with the canvas that draws them.
  static const std::vector<char32_t> kAll = [] {
    std::vector<char32_t> all(kIconCodePoints.begin(), kIconCodePoints.end());
    for (char32_t glyph : qh_collab_ui::kPaletteGlyphs) {
      if (std::ranges::find(all, glyph) == all.end()) all.push_back(glyph);
    }
    return all;
  }();
  return kAll;
}

char32_t icon_stand_in(char32_t code_point) {
  const auto* found = std::ranges::find(kIconStandIns, code_point, &std::pair<char32_t, char32_t>::first);
  if (found != kIconStandIns.end()) return found->second;
  const auto* palette =
      std::ranges::find(qh_collab_ui::kPaletteGlyphStandIns, code_point, &qh_collab_ui::GlyphStandIn::glyph);
  return palette == qh_collab_ui::kPaletteGlyphStandIns.end() ? 0 : palette->stand_in;
}

// The tool strip's ruler and anchor sit in the font as other pictures.
constexpr std::array<char32_t, 2> kPaletteIconsWithOtherPicture = {qh_collab_ui::glyph::kMeasurement,
                                                                   qh_collab_ui::glyph::kShip};

bool icon_font_picture_differs(char32_t code_point) {
  return std::ranges::find(kIconsWithOtherPicture, code_point) != kIconsWithOtherPicture.end() ||
         std::ranges::find(kPaletteIconsWithOtherPicture, code_point) != kPaletteIconsWithOtherPicture.end();
}

FontDefinitions default_font_definitions(const std::filesystem::path& default_font) {
  FontDefinitions definitions;
  auto font = map_font(default_font);
  definitions.font_data.emplace(kDefaultFontName, font ? std::move(*font) : FontData{});
  definitions.proportional.emplace_back(kDefaultFontName);
  return definitions;
}

void add_icon_font(FontDefinitions& definitions, const std::filesystem::path& file) {
  if (definitions.font_data.contains(kIconFontName)) return;
  auto font = map_font(file);
  if (!font) return;
  definitions.font_data.emplace(kIconFontName, std::move(*font));
  definitions.proportional.emplace_back(kIconFontName);
}

void add_system_fonts(FontDefinitions& definitions, std::span<const SystemFont> table) {
  for (const SystemFont& font : table) {
    if (definitions.font_data.contains(font.name)) continue;
    auto mapped = map_font(font.file);
    if (!mapped) continue;
    definitions.font_data.emplace(font.name, std::move(*mapped));
    definitions.proportional.push_back(font.name);
  }
}

void ensure_game_font_family(FontDefinitions& definitions) {
  if (definitions.families.contains(kGameFontFamily)) return;
  definitions.families.emplace(kGameFontFamily, definitions.proportional);
}

bool font_has_glyph(const FontData& font, char32_t code_point) {
  FontFaces faces;
  return faces.glyph_index(font, code_point) != 0;
}

}  // namespace quillhaven::app::gui_setup
