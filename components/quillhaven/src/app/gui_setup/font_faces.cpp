#include "font_faces.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <imgui_freetype.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace quillhaven::app::gui_setup {

namespace {

// What the builder loads glyphs with under atlas_builder_flags(): outlines only, unhinted.
constexpr FT_Int32 kBuilderLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;

FT_Pos floor_pixel(FT_Pos value) { return value & -64; }
FT_Pos ceil_pixel(FT_Pos value) { return (value + 63) & -64; }

}  // namespace

unsigned atlas_builder_flags() { return ImGuiFreeTypeBuilderFlags_NoHinting; }

FontFaces::FontFaces() {
  if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
}

FontFaces::~FontFaces() {
  for (const auto& [key, face] : faces_) {
    if (face != nullptr) FT_Done_Face(face);
  }
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

FT_Face FontFaces::face(const FontData& font) {
  if (library_ == nullptr || font.builtin()) return nullptr;
  const auto key = std::tuple(font.bytes.data(), font.bytes.size(), font.index);
  if (const auto found = faces_.find(key); found != faces_.end()) return found->second;
  FT_Face face = nullptr;
  // Indexes past 16 bits name instances of a variable font, which the atlas does not take; the atlas holds
  // the data's size as an int.
  const bool plain = font.index >= 0 && font.index <= 0xFFFF && font.bytes.size() <= static_cast<std::size_t>(INT_MAX);
  if (plain && FT_New_Memory_Face(library_, font.bytes.data(), static_cast<FT_Long>(font.bytes.size()), font.index,
                                  &face) != 0) {
    face = nullptr;
  }
  if (face != nullptr && (!FT_IS_SCALABLE(face) || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)) {
    FT_Done_Face(face);
    face = nullptr;
  }
  faces_.emplace(key, face);
  return face;
}

unsigned FontFaces::glyph_index(const FontData& font, char32_t code_point) {
  FT_Face found = face(font);
  return found == nullptr ? 0 : FT_Get_Char_Index(found, code_point);
}

std::optional<FontFaces::AtlasGlyphs> FontFaces::atlas_glyphs(const FontData& font, const ImWchar* ranges,
                                                              float pixel_size, const std::vector<bool>& taken) {
  FT_Face found = face(font);
  if (found == nullptr || !(pixel_size >= 1.0F && pixel_size <= 1024.0F)) return std::nullopt;
  // As the builder sizes a face: ascender to descender in whole pixels.
  const auto pixels = static_cast<FT_Long>(pixel_size);
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
  request.height = pixels * 64;
  if (FT_Request_Size(found, &request) != 0) return std::nullopt;
  const FT_Pos limit = FT_Pos{kMaxGlyphEm} * pixels * 64;
  const FT_Size_Metrics& metrics = found->size->metrics;
  const auto within = [&](FT_Pos value) { return value >= -limit && value <= limit; };
  if (metrics.ascender <= metrics.descender || !within(metrics.ascender) || !within(metrics.descender) ||
      metrics.height <= 0 || metrics.height > limit) {
    return std::nullopt;
  }
  AtlasGlyphs glyphs;
  for (const ImWchar* range = ranges; range[0] != 0 && range[1] != 0; range += 2) {
    for (char32_t code_point = range[0]; code_point <= range[1]; ++code_point) {
      if (code_point < taken.size() && taken[code_point]) continue;
      const FT_UInt glyph = FT_Get_Char_Index(found, code_point);
      if (glyph == 0 || FT_Load_Glyph(found, glyph, kBuilderLoadFlags) != 0) continue;
      const FT_GlyphSlot slot = found->glyph;
      if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->advance.x < 0 || slot->advance.x > limit) continue;
      FT_BBox box{};
      FT_Outline_Get_CBox(&slot->outline, &box);
      // The rendered bitmap covers the box rounded outwards to whole pixels.
      const FT_Pos width = slot->outline.n_points == 0 ? 0 : ceil_pixel(box.xMax) - floor_pixel(box.xMin);
      const FT_Pos height = slot->outline.n_points == 0 ? 0 : ceil_pixel(box.yMax) - floor_pixel(box.yMin);
      if (width < 0 || height < 0 || width > limit || height > limit) continue;
      glyphs.code_points.push_back(static_cast<ImWchar>(code_point));
      if (width == 0) ++glyphs.blank;
      if (ceil_pixel(slot->advance.x) != floor_pixel(slot->advance.x + 32))
        glyphs.rounded_up.push_back(static_cast<ImWchar>(code_point));
      glyphs.pixels += static_cast<std::uint64_t>(width / 64 + 1) * static_cast<std::uint64_t>(height / 64 + 1);
    }
  }
  return glyphs;
}

std::optional<std::vector<std::uint8_t>> FontFaces::draw_glyph(const FontData& font, unsigned glyph, int width,
                                                               int height, float fill) {
  FT_Face found = face(font);
  if (found == nullptr || width <= 0 || height <= 0 || !(fill > 0.0F && fill <= 1.0F)) return std::nullopt;
  if (FT_Load_Glyph(found, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
  FT_Outline& outline = found->glyph->outline;
  if (found->glyph->format != FT_GLYPH_FORMAT_OUTLINE || outline.n_points == 0) return std::nullopt;
  FT_BBox units{};
  FT_Outline_Get_CBox(&outline, &units);
  // Pixel bounds of the box at `scale` pixels per font unit, y down: left, top, right, bottom.
  const auto bounds = [&](double scale) {
    return std::array{
        std::floor(static_cast<double>(units.xMin) * scale), std::floor(-static_cast<double>(units.yMax) * scale),
        std::ceil(static_cast<double>(units.xMax) * scale), std::ceil(-static_cast<double>(units.yMin) * scale)};
  };
  if (units.xMax <= units.xMin || units.yMax <= units.yMin || found->units_per_EM == 0) return std::nullopt;
  // The glyph's own outline, not its em square, fills the box: small pictures such as a chevron stay as
  // bold as the others. The fit is taken from the pixel bounds at one em to the box's height, which puts
  // thin strokes on whole pixels as the interface has always drawn them.
  const double em = static_cast<double>(height) / found->units_per_EM;
  const auto at_em = bounds(em);
  const double scale = em * std::min(fill * width / (at_em[2] - at_em[0]), fill * height / (at_em[3] - at_em[1]));
  const auto box = bounds(scale);
  const int drawn_width = std::min(static_cast<int>(box[2] - box[0]), width);
  const int drawn_height = std::min(static_cast<int>(box[3] - box[1]), height);
  if (drawn_width <= 0 || drawn_height <= 0) return std::nullopt;
  // Font units to 26.6 pixels, at most the box's side each, so every coordinate stays small.
  const auto fixed = static_cast<FT_Fixed>(std::llround(scale * 64.0 * 65536.0));
  const FT_Matrix matrix{fixed, 0, 0, fixed};
  FT_Outline_Transform(&outline, &matrix);
  // The bounds' top left corner at the bitmap's first cell (FreeType's y points up from its last row); what
  // the rounding adds is cut at the right and the bottom.
  FT_Outline_Translate(&outline, static_cast<FT_Pos>(-box[0] * 64.0),
                       static_cast<FT_Pos>((drawn_height + box[1]) * 64.0));
  std::vector<std::uint8_t> drawn(static_cast<std::size_t>(drawn_width) * static_cast<std::size_t>(drawn_height));
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(drawn_height);
  bitmap.width = static_cast<unsigned>(drawn_width);
  bitmap.pitch = drawn_width;
  bitmap.buffer = drawn.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  if (FT_Outline_Get_Bitmap(library_, &outline, &bitmap) != 0) return std::nullopt;
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const int x0 = (width - drawn_width) / 2;
  const int y0 = (height - drawn_height) / 2;
  for (int y = 0; y < drawn_height; ++y) {
    std::copy_n(drawn.begin() + static_cast<std::ptrdiff_t>(y) * drawn_width, drawn_width,
                cells.begin() + static_cast<std::ptrdiff_t>(y0 + y) * width + x0);
  }
  return cells;
}

}  // namespace quillhaven::app::gui_setup
