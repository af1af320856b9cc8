#pragma once
// The GUI's font definitions: font data by name, the proportional family (names in priority order) and
// named families. Fonts on disk are memory-mapped; the mapping lives as long as any copy of its data.

#include "krev_core/mapped_file.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::app::gui_setup {

using krev_core::MappedFile;

// One font file's bytes (a face of it for collections). Empty bytes stand for the GUI library's own
// built-in font.
struct FontData {
  std::shared_ptr<const void> owner;
  std::span<const std::uint8_t> bytes;
  int index = 0;

  bool builtin() const { return bytes.empty(); }
};

struct FontDefinitions {
  std::map<std::string, FontData, std::less<>> font_data;
  std::vector<std::string> proportional;
  std::map<std::string, std::vector<std::string>, std::less<>> families;
};

// The family of labels drawn in the game's own typeface.
inline constexpr std::string_view kGameFontFamily = "GameFont";
inline constexpr std::string_view kDefaultFontName = "default";
inline constexpr std::string_view kIconFontName = "icons";

// A row of the fallback table. Rows may repeat a name: the first row whose file opens registers it.
struct SystemFont {
  std::string name;
  std::filesystem::path file;
};

// Chinese (simplified, traditional), Japanese, Korean and Thai: the Noto fonts first, then the fonts the
// program's packages install.
std::vector<SystemFont> system_fallback_fonts();

// The code points of the icons in tab titles, menus and buttons.
std::span<const char32_t> icon_code_points();
// The icon font's code point of the same picture, for an icon it lacks at its own; 0 when there is none.
char32_t icon_stand_in(char32_t code_point);
// Whether the icon font's glyph at `code_point` shows another meaning, so the icon comes from its stand-in.
bool icon_font_picture_differs(char32_t code_point);

inline const std::filesystem::path kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path kIconFontFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// The library's defaults: the interface font (the built-in one when its file cannot be mapped).
FontDefinitions default_font_definitions(const std::filesystem::path& default_font = kDefaultFontFile);
// Adds the icon font after the fonts already in the proportional family; nothing when it cannot be mapped.
void add_icon_font(FontDefinitions& definitions, const std::filesystem::path& file = kIconFontFile);
// Maps and appends each font of `table` in order; a name already registered, or a file that cannot be
// opened or mapped, is skipped without a word.
void add_system_fonts(FontDefinitions& definitions, std::span<const SystemFont> table);
// Creates the game-font family, when absent, as a copy of the proportional family's current list; the
// game's own fonts go in front of it once game data loads.
void ensure_game_font_family(FontDefinitions& definitions);

// Whether the face has a glyph for `code_point` (false for the built-in font and unreadable data).
bool font_has_glyph(const FontData& font, char32_t code_point);

}  // namespace quillhaven::app::gui_setup
