#pragma once
// Turns font definitions into the ImGui font atlas: font 0 is the proportional family, the named
// families follow in name order. Each family is its first font with the others merged in, so a glyph
// comes from the first font in the list that has it.

#include "quillhaven/app/gui_setup/fonts.hpp"

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::app::gui_setup {

inline constexpr float kInterfaceFontSize = 16.0F;

// What the atlas holds; the atlas refers to the font ranges and to the definitions' font data, so both
// outlive it.
struct AppliedFonts {
  FontDefinitions definitions;
  ImVector<ImWchar> ranges;       // asked of every font
  ImVector<ImWchar> icon_ranges;  // asked of the icon font
  // What each font added to the atlas gives, in the order added: the asked glyphs it reads cleanly that no
  // earlier font of its family has.
  std::vector<std::vector<ImWchar>> font_ranges;
  std::vector<std::string> family_names;  // in atlas order; "" for the proportional family
};

// The glyph ranges: Latin-1, Cyrillic, every character of the 20 catalogues and the icons; never whole
// CJK blocks, which would take seconds and overflow the texture.
void build_glyph_ranges(ImVector<ImWchar>& ranges);

// Clears `atlas` and builds it from `applied` (whose ranges are filled here). Icons that no font of a
// family has are drawn into the atlas by hand. False when the glyphs do not fit; the atlas then holds
// the built-in font alone.
bool apply_font_definitions(AppliedFonts& applied, ImFontAtlas& atlas);

// The atlas font of a family, or null.
ImFont* family_font(const AppliedFonts& applied, const ImFontAtlas& atlas, std::string_view family);

}  // namespace quillhaven::app::gui_setup
