#pragma once
// The interface fonts' faces, read by FreeType alone: game fonts come from archives and downloaded builds,
// and the atlas builder trusts every glyph it is given, so only glyphs read here cleanly reach it.

#include "quillhaven/app/gui_setup/fonts.hpp"

#include <imgui.h>

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace quillhaven::app::gui_setup {

// The atlas builder's flags; glyphs are checked as it will load them. Unhinted outlines keep the look the
// interface had with its former rasteriser.
unsigned atlas_builder_flags();

class FontFaces {
 public:
  FontFaces();
  ~FontFaces();
  FontFaces(const FontFaces&) = delete;
  FontFaces& operator=(const FontFaces&) = delete;

  // The face of `font`, opened as the atlas builder opens it; null for the built-in font and for data that is
  // not a scalable font with a Unicode map.
  FT_FaceRec_* face(const FontData& font);
  // 0 when the face lacks the character or cannot be read.
  unsigned glyph_index(const FontData& font, char32_t code_point);

  struct AtlasGlyphs {
    std::vector<ImWchar> code_points;  // ascending
    std::uint64_t pixels = 0;          // the area their bitmaps take in the atlas, padding included
    std::size_t blank = 0;             // those whose bitmap has no width (spaces, say)
    // Those whose advance the builder rounds up to a whole pixel where the nearest is below: the interface
    // has always rounded advances to the nearest pixel.
    std::vector<ImWchar> rounded_up;
  };
  // The code points of `ranges` (pairs, 0-terminated) that the face draws at `pixel_size`, leaving out those
  // marked in `taken` (indexed by code point): each glyph loads as an outline no larger than kMaxGlyphEm em
  // a side. Nothing when the face cannot be sized.
  std::optional<AtlasGlyphs> atlas_glyphs(const FontData& font, const ImWchar* ranges, float pixel_size,
                                          const std::vector<bool>& taken);
  // No glyph of the interface's ranges is wider or taller than this many em; the bound keeps one bitmap
  // within the builder's scratch buffers and the texture's width.
  static constexpr int kMaxGlyphEm = 4;

  // Glyph `glyph`'s outline scaled so that it fills `fill` of a width x height box, centred in it: one byte
  // of coverage per pixel, row by row. Nothing when it has no outline.
  std::optional<std::vector<std::uint8_t>> draw_glyph(const FontData& font, unsigned glyph, int width, int height,
                                                      float fill);

 private:
  FT_LibraryRec_* library_ = nullptr;
  std::map<std::tuple<const std::uint8_t*, std::size_t, int>, FT_FaceRec_*> faces_;
};

}  // namespace quillhaven::app::gui_setup
