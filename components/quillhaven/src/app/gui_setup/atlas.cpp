#include "quillhaven/app/gui_setup/atlas.hpp"

#include "font_faces.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui_freetype.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quillhaven::app::gui_setup {

namespace {

// Icons that no installed font has, drawn as shapes in a unit square (y down): a person for the player
// tracker, a bug for issue reports. Icons with a stand-in in the icon font are drawn from it instead.
bool circle(float x, float y, float cx, float cy, float r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}
bool ellipse(float x, float y, float cx, float cy, float rx, float ry) {
  return ((x - cx) * (x - cx)) / (rx * rx) + ((y - cy) * (y - cy)) / (ry * ry) <= 1.0F;
}

bool icon_covers(char32_t code_point, float x, float y) {
  switch (code_point) {
    case 0xE83E: return circle(x, y, 0.5F, 0.3F, 0.19F) || (y <= 0.92F && ellipse(x, y, 0.5F, 0.98F, 0.4F, 0.42F));
    case 0xE5F4: {
      const bool body = ellipse(x, y, 0.5F, 0.6F, 0.22F, 0.3F) || circle(x, y, 0.5F, 0.26F, 0.13F);
      bool legs = false;
      for (float leg : {0.46F, 0.62F, 0.78F}) legs = legs || (std::abs(y - leg) <= 0.04F && x >= 0.1F && x <= 0.9F);
      return body || legs;
    }
    // The sort arrows: a triangle pointing up (ascending) or down (descending).
    case 0xE444: return y >= 0.3F && y <= 0.7F && std::abs(x - 0.5F) <= (y - 0.3F);
    case 0xE446: return y >= 0.3F && y <= 0.7F && std::abs(x - 0.5F) <= (0.7F - y);
    // The listing rows' clock: a ring with its two hands.
    case 0xE19A: {
      const float r = std::hypot(x - 0.5F, y - 0.5F);
      const bool ring = r >= 0.33F && r <= 0.43F;
      const bool hour = std::abs(x - 0.5F) <= 0.045F && y >= 0.25F && y <= 0.52F;
      const bool minute = std::abs(y - 0.5F) <= 0.045F && x >= 0.48F && x <= 0.7F;
      return ring || hour || minute;
    }
    // The listing rows' kills: a sword, blade from the upper right, guard and grip at the lower left.
    case 0xE5BA: {
      const float along = (x - y) * 0.70710678F;          // across the blade
      const float length = (x + y - 1.0F) * 0.70710678F;  // along it, centre 0
      const bool blade = std::abs(along) <= 0.06F && length >= -0.2F && length <= 0.58F;
      const bool guard = std::abs(length + 0.22F) <= 0.05F && std::abs(along) <= 0.2F;
      const bool grip = std::abs(along) <= 0.045F && length >= -0.45F && length <= -0.22F;
      return blade || guard || grip;
    }
    default: return x >= 0.15F && x <= 0.85F && y >= 0.15F && y <= 0.85F;
  }
}

constexpr int kIconSide = 14;

void put_alpha(ImFontAtlas& atlas, const ImFontAtlasCustomRect& rect, int px, int py, unsigned char alpha) {
  const std::size_t at = static_cast<std::size_t>(rect.Y + py) * static_cast<std::size_t>(atlas.TexWidth) +
                         static_cast<std::size_t>(rect.X + px);
  if (atlas.TexPixelsAlpha8 != nullptr) atlas.TexPixelsAlpha8[at] = alpha;
  if (atlas.TexPixelsRGBA32 != nullptr) atlas.TexPixelsRGBA32[at] = IM_COL32(255, 255, 255, alpha);
}

// The glyph's pixels into the rectangle; false when it has no outline.
bool draw_font_glyph(ImFontAtlas& atlas, const ImFontAtlasCustomRect& rect, FontFaces& faces, const FontData& font,
                     unsigned glyph, float fill) {
  const auto cells = faces.draw_glyph(font, glyph, rect.Width, rect.Height, fill);
  if (!cells) return false;
  for (int py = 0; py < rect.Height; ++py) {
    for (int px = 0; px < rect.Width; ++px) put_alpha(atlas, rect, px, py, (*cells)[py * rect.Width + px]);
  }
  return true;
}

// The stand-in glyph of the icon font, scaled to the icon's square and centred in it.
bool draw_stand_in(ImFontAtlas& atlas, const ImFontAtlasCustomRect& rect, FontFaces& faces, const FontData& font,
                   char32_t stand_in) {
  const unsigned glyph = faces.glyph_index(font, stand_in);
  return glyph != 0 && draw_font_glyph(atlas, rect, faces, font, glyph, 0.85F);
}

// A hollow box, for a family whose first font has no outline of its own for a missing character.
void draw_box(ImFontAtlas& atlas, const ImFontAtlasCustomRect& rect) {
  for (int py = 0; py < rect.Height; ++py) {
    for (int px = 0; px < rect.Width; ++px) {
      const bool edge = px == 0 || py == 0 || px == rect.Width - 1 || py == rect.Height - 1;
      put_alpha(atlas, rect, px, py, edge ? 255 : 0);
    }
  }
}

void draw_icon(ImFontAtlas& atlas, const ImFontAtlasCustomRect& rect, char32_t code_point) {
  constexpr int kSamples = 4;
  for (int py = 0; py < rect.Height; ++py) {
    for (int px = 0; px < rect.Width; ++px) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const float x = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5F) / kSamples) / rect.Width;
          const float y = (static_cast<float>(py) + (static_cast<float>(sy) + 0.5F) / kSamples) / rect.Height;
          hits += icon_covers(code_point, x, y) ? 1 : 0;
        }
      }
      put_alpha(atlas, rect, px, py, static_cast<unsigned char>(hits * 255 / (kSamples * kSamples)));
    }
  }
}

void copy_name(ImFontConfig& config, std::string_view name) {
  const auto shown = krev_core::utf8_prefix(name, sizeof(config.Name) - 1);
  std::memcpy(config.Name, shown.data(), shown.size());
  config.Name[shown.size()] = '\0';
}

// The glyph ImGui draws for a character no font of a family has: the first font's own missing-glyph
// picture (glyph 0), never the "?" that reads like text. ImGui falls back to U+FFFD before "?".
constexpr char32_t kMissingGlyph = IM_UNICODE_CODEPOINT_INVALID;
constexpr int kMissingGlyphWidth = 8;
constexpr int kMissingGlyphHeight = 12;

struct MissingGlyphBox {
  int rect;
  const FontData* font = nullptr;  // null: the family's first font is the built-in one
};

struct HandDrawnIcon {
  int rect;
  char32_t code_point;
  // The font and code point of a picture of the same meaning, when one of the family's fonts has it.
  const FontData* stand_in_font = nullptr;
  char32_t stand_in = 0;
};

// Glyph pixels the atlas takes at most, padding included: the interface's own fonts fill some two million,
// and the builder's texture (4096 pixels wide, at most 32768 high) holds this many with room for gaps.
constexpr std::uint64_t kMaxAtlasPixels = std::uint64_t{4096} * 8192;

// Glyphs without width the atlas takes at most: the builder packs each into a rectangle one pixel wide,
// and its packer (at least 511 nodes) gives up on those past some 500. Two families of the interface's fonts
// have about a hundred (spaces, joiners).
constexpr std::size_t kMaxBlankGlyphs = 256;

// What the atlas's fonts take so far.
struct AtlasBudget {
  std::uint64_t pixels = 0;
  std::size_t blank = 0;
};

// Ascending code points as the atlas's pairs of first and last, 0-terminated.
std::vector<ImWchar> as_ranges(const std::vector<ImWchar>& code_points) {
  std::vector<ImWchar> ranges;
  for (const ImWchar code_point : code_points) {
    if (!ranges.empty() && ranges.back() + 1 == code_point) {
      ranges.back() = code_point;
    } else {
      ranges.insert(ranges.end(), {code_point, code_point});
    }
  }
  ranges.push_back(0);
  return ranges;
}

// A family's atlas font, and the code points whose advance is a pixel wider than the interface draws it.
struct FamilyFont {
  ImFont* font = nullptr;
  std::vector<bool> rounded_up;
};

// One family: its first font, the rest merged into it in list order. Each font is given only the glyphs
// that FreeType reads cleanly and that no earlier font of the family has; a font that cannot be read or
// would overfill the atlas is left out.
FamilyFont add_family(AppliedFonts& applied, ImFontAtlas& atlas, FontFaces& faces,
                      const std::vector<std::string>& names, std::vector<HandDrawnIcon>& icons,
                      std::vector<MissingGlyphBox>& boxes, AtlasBudget& budget) {
  auto log = krev_core::logging::get("quillhaven::gui_setup::fonts");
  ImFont* first = nullptr;
  const FontData* first_data = nullptr;
  std::vector<bool> taken(IM_UNICODE_CODEPOINT_MAX + 1);
  std::vector<bool> rounded_up(IM_UNICODE_CODEPOINT_MAX + 1);
  // Which of Latin-1 the built-in font has is not known here; what it has stays as it drew before.
  bool after_builtin = false;
  for (const std::string& name : names) {
    const auto found = applied.definitions.font_data.find(name);
    if (found == applied.definitions.font_data.end()) continue;
    const FontData& data = found->second;
    ImFontConfig config;
    config.MergeMode = first != nullptr;
    config.FontDataOwnedByAtlas = false;  // the definitions keep the mapping
    config.FontNo = data.index;
    config.PixelSnapH = true;
    // Thai fonts keep room for stacked marks, so their letters come out small at the same size.
    const float size = name.starts_with("sys_thai") ? kInterfaceFontSize * 1.25F : kInterfaceFontSize;
    copy_name(config, name);
    ImFont* font = nullptr;
    if (data.builtin()) {
      font = atlas.AddFontDefault(&config);
      after_builtin = true;
    } else {
      const bool icons_only = name == kIconFontName;
      auto glyphs = faces.atlas_glyphs(data, icons_only ? applied.icon_ranges.Data : applied.ranges.Data, size, taken);
      if (!glyphs) {
        log->warn("The font {} cannot be read; the interface does without it", name);
        continue;
      }
      if (glyphs->code_points.empty()) continue;
      if (glyphs->pixels > kMaxAtlasPixels - budget.pixels || glyphs->blank > kMaxBlankGlyphs - budget.blank) {
        log->warn("The font {} does not fit in the font texture; the interface does without it", name);
        continue;
      }
      budget.pixels += glyphs->pixels;
      budget.blank += glyphs->blank;
      for (const ImWchar code_point : glyphs->code_points) taken[code_point] = true;
      // The icons' advance is their square's side, whatever the glyph's.
      if (!icons_only) {
        for (const ImWchar code_point : glyphs->rounded_up)
          rounded_up[code_point] = !after_builtin || code_point > 0xFF;
      }
      applied.font_ranges.push_back(as_ranges(glyphs->code_points));
      if (icons_only) config.GlyphMinAdvanceX = kInterfaceFontSize;
      // The atlas only reads the bytes; it writes to none of them. A face that opened has an int's size.
      font =
          atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.bytes.data()), static_cast<int>(data.bytes.size()),
                                     size, &config, applied.font_ranges.back().data());
    }
    if (first == nullptr && font != nullptr) {
      first = font;
      if (!data.builtin()) first_data = &data;
    }
  }
  if (first == nullptr) first = atlas.AddFontDefault();
  const int box = atlas.AddCustomRectFontGlyph(first, static_cast<ImWchar>(kMissingGlyph), kMissingGlyphWidth,
                                               kMissingGlyphHeight, kMissingGlyphWidth + 2.0F, ImVec2(1.0F, 2.0F));
  boxes.push_back({box, first_data});
  rounded_up[kMissingGlyph] = false;
  for (char32_t code_point : icon_code_points()) {
    if (!icon_font_picture_differs(code_point) && taken[code_point]) continue;
    rounded_up[code_point] = false;
    const int rect = atlas.AddCustomRectFontGlyph(first, static_cast<ImWchar>(code_point), kIconSide, kIconSide,
                                                  kInterfaceFontSize, ImVec2(1.0F, 1.0F));
    HandDrawnIcon icon{rect, code_point};
    if (const char32_t stand_in = icon_stand_in(code_point); stand_in != 0) {
      for (const std::string& name : names) {
        const auto data = applied.definitions.font_data.find(name);
        if (data == applied.definitions.font_data.end() || faces.glyph_index(data->second, stand_in) == 0) continue;
        icon.stand_in_font = &data->second;
        icon.stand_in = stand_in;
        break;
      }
    }
    icons.push_back(icon);
  }
  return {first, std::move(rounded_up)};
}

// ImGui's FreeType builder rounds every advance up; the interface's texts keep the widths they had.
void round_advances(const FamilyFont& family) {
  for (ImFontGlyph& glyph : family.font->Glyphs) {
    if (glyph.Codepoint < family.rounded_up.size() && family.rounded_up[glyph.Codepoint]) glyph.AdvanceX -= 1.0F;
  }
  family.font->BuildLookupTable();
}

}  // namespace

void build_glyph_ranges(ImVector<ImWchar>& ranges) {
  ImFontGlyphRangesBuilder builder;
  ImFontAtlas scratch;
  // Latin-1 and Cyrillic in full for the names and paths a user types or the game provides.
  builder.AddRanges(scratch.GetGlyphRangesDefault());
  builder.AddRanges(scratch.GetGlyphRangesCyrillic());
  quillhaven_i18n::translation_backend().for_each_text(
      [&](std::string_view text) { builder.AddText(text.data(), text.data() + text.size()); });
  for (char32_t code_point : icon_code_points()) builder.AddChar(static_cast<ImWchar>(code_point));
  // Symbols that chat messages, game texts and the program's literal texts use (the warning sign of the
  // Discord settings, arrows, stars, the anchor): punctuation, letter-like symbols, arrows, mathematical and
  // technical signs, box drawing, shapes, miscellaneous symbols and dingbats. Code points the fonts lack
  // are skipped when the atlas is built.
  static const ImWchar kSymbols[] = {0x2000, 0x23FF, 0x2460, 0x27BF, 0x27F0, 0x27FF, 0x2900, 0x297F, 0};
  builder.AddRanges(kSymbols);
  ranges.clear();
  builder.BuildRanges(&ranges);
}

bool apply_font_definitions(AppliedFonts& applied, ImFontAtlas& atlas) {
  auto log = krev_core::logging::get("quillhaven::gui_setup::fonts");
  const auto start = std::chrono::steady_clock::now();
  atlas.Clear();
  build_glyph_ranges(applied.ranges);
  applied.icon_ranges.clear();
  for (char32_t code_point : icon_code_points()) {
    if (icon_font_picture_differs(code_point)) continue;
    applied.icon_ranges.push_back(static_cast<ImWchar>(code_point));
    applied.icon_ranges.push_back(static_cast<ImWchar>(code_point));
  }
  applied.icon_ranges.push_back(0);

  applied.font_ranges.clear();
  // FreeType reads every font and draws every glyph: stb_truetype, ImGui's own builder, trusts the font
  // file, and game fonts come from archives and downloads.
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = atlas_builder_flags();

  FontFaces faces;
  std::vector<HandDrawnIcon> icons;
  std::vector<MissingGlyphBox> boxes;
  std::vector<FamilyFont> families;
  AtlasBudget budget;
  applied.family_names.assign(1, std::string());
  families.push_back(add_family(applied, atlas, faces, applied.definitions.proportional, icons, boxes, budget));
  for (const auto& [name, list] : applied.definitions.families) {
    applied.family_names.push_back(name);
    families.push_back(add_family(applied, atlas, faces, list, icons, boxes, budget));
  }
  if (!atlas.Build()) {
    log->warn("The interface fonts do not fit in one texture; using the built-in font");
    atlas.Clear();
    applied.family_names.assign(1, std::string());
    atlas.AddFontDefault();
    atlas.Build();
    return false;
  }
  for (const FamilyFont& family : families) round_advances(family);
  for (const HandDrawnIcon& icon : icons) {
    const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(icon.rect);
    if (rect == nullptr) continue;
    if (icon.stand_in_font == nullptr || !draw_stand_in(atlas, *rect, faces, *icon.stand_in_font, icon.stand_in))
      draw_icon(atlas, *rect, icon.code_point);
  }
  for (const MissingGlyphBox& box : boxes) {
    const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(box.rect);
    if (rect == nullptr) continue;
    if (box.font == nullptr || !draw_font_glyph(atlas, *rect, faces, *box.font, 0, 1.0F)) draw_box(atlas, *rect);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  log->info("Font atlas: {} families, {} glyph ranges, {}x{} pixels, built in {} ms", applied.family_names.size(),
            applied.ranges.Size / 2, atlas.TexWidth, atlas.TexHeight, took.count());
  return true;
}

ImFont* family_font(const AppliedFonts& applied, const ImFontAtlas& atlas, std::string_view family) {
  for (std::size_t i = 0; i < applied.family_names.size(); ++i) {
    if (applied.family_names[i] == family && static_cast<int>(i) < atlas.Fonts.Size)
      return atlas.Fonts[static_cast<int>(i)];
  }
  return nullptr;
}

}  // namespace quillhaven::app::gui_setup
