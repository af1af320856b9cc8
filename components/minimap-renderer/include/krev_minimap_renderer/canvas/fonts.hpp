#pragma once
// The minimap's fonts: the game's own family with its CJK fallbacks, or a system font, each with
// a factor that gives a capital M the same height in every font for the same requested size.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace krev_minimap_renderer {

// A parsed outline font (face 0 of its file). Safe to share between threads: queries are serialised.
class Font {
 public:
  // Parses the bytes, which the font keeps alive; nothing when they are not a font.
  static std::shared_ptr<const Font> parse(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Distinct for each font parsed while the process runs: caches outside the font tell fonts apart by it.
  std::uint64_t serial() const;

  // Unscaled metrics in font units; descent is negative.
  float ascent() const;
  float descent() const;
  // From one baseline to the next, in font units: the span and the line gap the font asks for.
  float line_spacing() const;
  // 0 for a character the font lacks.
  std::uint32_t glyph_id(char32_t ch) const;
  float advance(std::uint32_t glyph) const;
  float kerning(std::uint32_t left, std::uint32_t right) const;
  // Outline bounds in font units, y upwards: (x_min, y_min, x_max, y_max); nothing without an outline.
  std::optional<std::array<float, 4>> outline_bounds(std::uint32_t glyph) const;

  struct Coverage {
    std::int32_t left = 0, top = 0;  // pixel of the first cell
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> cells;  // row by row, 0..255
  };
  // The glyph scaled by (sx, sy) per font unit with its origin at (x, baseline) in pixels (y down),
  // rasterised over its outline bounds rounded outwards; nothing for a glyph without an outline.
  std::optional<Coverage> rasterise(std::uint32_t glyph, float sx, float sy, float x, float baseline) const;

  // The cells `rasterise` gives, kept by glyph, scale and the fractions of the pen position: text drawn
  // again at whole pixels from where it was is not rasterised again.
  struct PlacedCoverage {
    std::shared_ptr<const Coverage> coverage;  // its own left and top are for the fractions alone
    std::int32_t left = 0, top = 0;
  };
  std::optional<PlacedCoverage> rasterise_cached(std::uint32_t glyph, float sx, float sy, float x,
                                                 float baseline) const;
  // The last cells one glyph of a laid-out text was given, kept by the text in front of the font's cache: drawn
  // again where its pen has the same fractions, it needs neither the cache's lock nor its lookup.
  struct CellsMemo {
    std::array<std::uint32_t, 5> key{};  // glyph, scales and pen fractions by their bits
    bool known = false;
    std::shared_ptr<const Coverage> cells;  // null: no cells there
  };
  // The cells stay the memo's: they live while it keeps them.
  struct MemoPlacement {
    const Coverage* coverage = nullptr;
    std::int32_t left = 0, top = 0;
  };
  std::optional<MemoPlacement> rasterise_cached(std::uint32_t glyph, float sx, float sy, float x, float baseline,
                                                CellsMemo& memo) const;

  struct Impl;

 private:
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct FontSet {
  std::shared_ptr<const Font> primary;
  FontBytes primary_data;
  float primary_scale_factor = 1.0f;
  std::vector<std::shared_ptr<const Font>> fallbacks;  // Korean, Japanese, Chinese: those that loaded
  std::vector<FontBytes> fallback_data;
  std::vector<float> fallback_scale_factors;

  struct Choice {
    const Font* font = nullptr;
    float pixel_scale = 0;
  };
  // Whether a font has every character of a text.
  using CoversText = bool (*)(const Font& font, std::string_view text);
  // The font that shows the whole text and the pixel scale for the requested size.
  Choice font_for(std::string_view text, float pixel_size, CoversText covers = nullptr) const;
};

// Asks the font for each character; what `CoversText` defaults to.
bool font_covers(const Font& font, std::string_view text);

// Reads one file of a game build by its path from the root; nothing when missing or unreadable.
using GameFileReader = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view path)>;

struct LoadedFont {
  std::shared_ptr<const Font> font;
  FontBytes data;
};

std::optional<LoadedFont> load_game_font(const GameFileReader& build, std::string_view path);
// Nothing when the build has no primary font.
std::optional<FontSet> load_game_fonts(const GameFileReader& build);

inline constexpr std::string_view kNoUsableFont = "no usable font found in the game files or on the system";

// The system font paths tried in order when no build has the game's font.
std::span<const std::string_view> system_font_paths();
// The first system font that parses, from `paths` (the default list when empty).
std::expected<FontSet, std::string> load_system_fallback_font(std::span<const std::string_view> paths = {});
std::expected<FontSet, std::string> load_minimap_fonts(const GameFileReader& build,
                                                       std::span<const GameFileReader> other_builds,
                                                       std::span<const std::string_view> system_paths = {});

float font_scale_factor(const Font& font);
// Nothing: use the primary font; else the index of the first fallback that has every character.
std::optional<std::size_t> select_font_for_text(const FontSet& fonts, std::string_view text,
                                                FontSet::CoversText covers = nullptr);

}  // namespace krev_minimap_renderer
