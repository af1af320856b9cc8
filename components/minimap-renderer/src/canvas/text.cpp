#include "krev_minimap_renderer/canvas/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include <immintrin.h>

#include "krev_core/saturating_cast.hpp"
#include "krev_core/unicode.hpp"
#include "krev_core/utf8.hpp"
#include "pixel_order.hpp"

namespace krev_minimap_renderer {
namespace {

using krev_core::saturating_cast;

struct Unit {
  char32_t ch;
  std::string_view bytes;
};

// The characters of a UTF-8 text in order, decoded while they are walked: texts are drawn and measured many
// times a frame, without a list of them each time.
class Units {
 public:
  explicit Units(std::string_view text) : text_(text) {}

  class Iterator {
   public:
    Iterator(std::string_view text, std::size_t pos) : text_(text), pos_(pos) { decode(); }
    const Unit& operator*() const { return unit_; }
    Iterator& operator++() {
      pos_ += unit_.bytes.size();
      decode();
      return *this;
    }
    bool operator!=(const Iterator& other) const { return pos_ < other.pos_; }

   private:
    void decode() {
      if (pos_ >= text_.size()) return;
      const auto unit = krev_core::decode_utf8(text_, pos_);
      unit_ = {unit.code_point, text_.substr(pos_, unit.length)};
    }
    std::string_view text_;
    std::size_t pos_;
    Unit unit_{};
  };

  Iterator begin() const { return {text_, 0}; }
  Iterator end() const { return {text_, text_.size()}; }

 private:
  std::string_view text_;
};

Units units_of(std::string_view text) { return Units(text); }

float units_per_pixel_span(const Font& font) { return font.ascent() - font.descent(); }

std::int32_t round_i32(float v) { return saturating_cast<std::int32_t>(std::round(v)); }

std::int32_t clamp_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// A cell's coverage as the blend uses it; the same quotients as dividing each time.
const std::array<float, 256>& coverage_fractions() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> out{};
    for (std::size_t v = 0; v < out.size(); ++v) out[v] = static_cast<float>(v) / 255.0f;
    return out;
  }();
  return table;
}

// One pixel mixed towards the opaque colour by coverage c, truncated: the four channels side by side.
inline std::int32_t mix_pixel(std::int32_t bytes, __m128 source, float c) {
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), full = _mm_set1_ps(255.0f);
  const __m128i none = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), none), none);
  const __m128 coverage = _mm_set1_ps(c);
  const __m128 mixed =
      _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_sub_ps(one, coverage)), _mm_mul_ps(source, coverage));
  const __m128i whole = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(mixed, zero), full));
  return _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(whole, none), none));
}

// Eight pixels at once, then two, each lane the very steps of `mix_pixel` (no fused multiply-add). A pixel
// under a cell below 1% keeps its bytes.
[[gnu::target("avx2")]] void mix_row_avx2(std::uint8_t* pixels, const std::uint8_t* cells, std::int64_t count,
                                          __m128 source4, std::int32_t colour_bytes,
                                          const std::array<float, 256>& fraction) {
  const __m256 source = _mm256_set_m128(source4, source4);
  const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps(), full = _mm256_set1_ps(255.0f);
  const __m256 hundredth = _mm256_set1_ps(0.01f);
  const __m128i none = _mm_setzero_si128();
  // The lanes of the eight cells' coverage for each pair of pixels, and the order the packed pixels come in.
  const __m256i pair_lanes[4] = {_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3),
                                 _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5), _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)};
  const __m256i in_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  std::int64_t i = 0;
  while (i + 8 <= count) {
    // Glyph boxes are mostly empty cells, and large glyphs have runs of full ones.
    std::uint64_t eight = 0;
    std::memcpy(&eight, cells + i, 8);
    std::uint8_t* p = pixels + i * 4;
    i += 8;
    if (eight == 0 || eight == ~std::uint64_t{0}) {
      if (eight != 0)
        for (int k = 0; k < 8; ++k) std::memcpy(p + k * 4, &colour_bytes, 4);
      continue;
    }
    // v / 255 rounded once, as the table holds it.
    const __m256 coverage = _mm256_div_ps(
        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<std::int64_t>(eight)))), full);
    const __m256 keep = _mm256_cmp_ps(coverage, hundredth, _CMP_LT_OQ);
    if (_mm256_movemask_ps(keep) == 0xFF) continue;
    __m256i whole[4];
    for (std::size_t k = 0; k < 4; ++k) {
      const __m256 wide =
          _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * k))));
      const __m256 c = _mm256_permutevar8x32_ps(coverage, pair_lanes[k]);
      const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(wide, _mm256_sub_ps(one, c)), _mm256_mul_ps(source, c));
      whole[k] = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(mixed, zero), full));
    }
    // Packed within each half: pixels 0, 2, 4, 6 then 1, 3, 5, 7.
    const __m256i bytes = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packs_epi32(whole[0], whole[1]), _mm256_packs_epi32(whole[2], whole[3])), in_order);
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(bytes, before, _mm256_castps_si256(keep)));
  }
  while (i + 2 <= count) {
    const float c0 = fraction[cells[i]], c1 = fraction[cells[i + 1]];
    const bool skip0 = c0 < 0.01f, skip1 = c1 < 0.01f;
    std::uint8_t* p = pixels + i * 4;
    i += 2;
    if (skip0 && skip1) continue;
    std::int32_t bytes[2];
    std::memcpy(bytes, p, 8);
    const __m256 wide = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    const __m256 coverage = _mm256_setr_ps(c0, c0, c0, c0, c1, c1, c1, c1);
    const __m256 mixed =
        _mm256_add_ps(_mm256_mul_ps(wide, _mm256_sub_ps(one, coverage)), _mm256_mul_ps(source, coverage));
    const __m256i whole = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(mixed, zero), full));
    const auto bytes_of = [&](__m128i four) {
      return _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(four, none), none));
    };
    if (!skip0) bytes[0] = bytes_of(_mm256_castsi256_si128(whole));
    if (!skip1) bytes[1] = bytes_of(_mm256_extracti128_si256(whole, 1));
    std::memcpy(p, bytes, 8);
  }
  for (; i < count; ++i) {
    const float c = fraction[cells[i]];
    if (c < 0.01f) continue;
    std::uint8_t* p = pixels + i * 4;
    std::int32_t bytes = 0;
    std::memcpy(&bytes, p, 4);
    bytes = c == 1.0f ? colour_bytes : mix_pixel(bytes, source4, c);
    std::memcpy(p, &bytes, 4);
  }
}

bool has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// pixel x (1 - c) + colour x c on each byte of the pixel, opaque colour, truncated: the four channels side by
// side in one vector, the same single-precision steps as one at a time. Cells under 1% are left out; a full
// cell gives the colour itself.
void blend_glyph_coverage(Pixmap& pixmap, const Font::Coverage& glyph, std::int32_t left, std::int32_t top,
                          std::uint32_t colour) {
  const std::int64_t x0 = std::max<std::int64_t>(left, 0);
  const std::int64_t y0 = std::max<std::int64_t>(top, 0);
  const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(left) + glyph.width, pixmap.width());
  const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(top) + glyph.height, pixmap.height());
  if (x0 >= x1 || y0 >= y1) return;
  pixmap.touch(x0, y0, x1, y1);
  static_assert(kB == 0 && kG == 1 && kR == 2 && kA == 3);
  const __m128 source = _mm_setr_ps(static_cast<float>((colour >> 16) & 0xFF), static_cast<float>((colour >> 8) & 0xFF),
                                    static_cast<float>(colour & 0xFF), 255.0f);
  const std::int32_t colour_bytes = mix_pixel(0, source, 1.0f);
  const auto& fraction = coverage_fractions();
  const bool avx2 = has_avx2();
  for (std::int64_t py = y0; py < y1; ++py) {
    const std::uint8_t* cells = glyph.cells.data() + static_cast<std::size_t>(py - top) * glyph.width;
    std::uint8_t* row = pixmap.data() + static_cast<std::size_t>(py) * pixmap.stride();
    if (avx2) {
      mix_row_avx2(row + static_cast<std::size_t>(x0) * 4, cells + (x0 - left), x1 - x0, source, colour_bytes,
                   fraction);
      continue;
    }
    for (std::int64_t px = x0; px < x1; ++px) {
      const float c = fraction[cells[px - left]];
      if (c < 0.01f) continue;
      std::uint8_t* p = row + static_cast<std::size_t>(px) * 4;
      std::int32_t bytes = 0;
      std::memcpy(&bytes, p, 4);
      bytes = c == 1.0f ? colour_bytes : mix_pixel(bytes, source, c);
      std::memcpy(p, &bytes, 4);
    }
  }
}

float unscaled_width(const Font& font, std::string_view text) {
  float width = 0;
  std::uint32_t previous = 0;
  bool first = true;
  for (const auto& unit : units_of(text)) {
    const auto glyph = font.glyph_id(unit.ch);
    if (!first) width += font.kerning(previous, glyph);
    width += font.advance(glyph);
    previous = glyph;
    first = false;
  }
  return width;
}

// A text laid out in one font once: its glyphs with their unscaled kerning and advances, each with the cells it
// was last drawn with. Labels and panels draw the same names frame after frame.
struct TextRun {
  struct Glyph {
    std::uint32_t id;
    float kerning;  // before the glyph, from the one ahead of it (none for the first)
    float advance;
    Font::CellsMemo memo;
  };
  std::vector<Glyph> glyphs;
  float unscaled_width = 0;  // summed as `unscaled_width` sums it
  bool covered = true;       // the font has every character
};

TextRun lay_out(const Font& font, std::string_view text) {
  TextRun run;
  std::uint32_t previous = 0;
  for (const auto& unit : units_of(text)) {
    const auto glyph = font.glyph_id(unit.ch);
    const float kerning = run.glyphs.empty() ? 0.0f : font.kerning(previous, glyph);
    const float advance = font.advance(glyph);
    if (!run.glyphs.empty()) run.unscaled_width += kerning;
    run.unscaled_width += advance;
    run.covered = run.covered && glyph != 0;
    run.glyphs.push_back({glyph, kerning, advance, {}});
    previous = glyph;
  }
  return run;
}

// The laid-out texts of one thread, by font and text. Emptied whole when it holds more glyphs, or its memos
// more cells, than below: some 5 MB of glyphs with their texts and map nodes (a glyph takes at most 4 bytes of
// text), and 8 MB of cells plus one text's worth drawn after the check (256 glyphs of at most 16 KB). The cells
// are mostly those the font's own cache holds too; a frame needs a few hundred texts.
class TextRuns {
 public:
  static constexpr std::size_t kMaxGlyphs = 32768;
  static constexpr std::size_t kMaxCellBytes = std::size_t{8} << 20;
  static constexpr std::size_t kMaxRunBytes = 256;     // longer texts are laid out each time
  static constexpr std::size_t kMaxMemoBytes = 16384;  // bigger glyphs are looked up each time

  // Nothing for a text too long to keep, or while runs are off.
  TextRun* find(const Font& font, std::string_view text) {
    if (!enabled_ || text.size() > kMaxRunBytes) return nullptr;
    if (glyphs_ >= kMaxGlyphs || cell_bytes_ > kMaxCellBytes) clear();
    // A label asks for the same text to choose its font, measure it and draw it with its shadow.
    if (last_ && last_serial_ == font.serial() && last_->first == text) return &last_->second;
    auto& runs = runs_of(font.serial());
    auto it = runs.find(text);
    if (it == runs.end()) {
      TextRun run = lay_out(font, text);
      glyphs_ += run.glyphs.size();
      it = runs.emplace(std::string(text), std::move(run)).first;
    }
    last_ = &*it;
    last_serial_ = font.serial();
    return &it->second;
  }

  // The glyph mixed in through its memo, counting the cells the memo holds.
  void blend(Pixmap& pixmap, std::uint32_t colour, const Font& font, TextRun::Glyph& glyph, float sx, float sy, float x,
             float baseline) {
    const std::size_t before = glyph.memo.cells ? glyph.memo.cells->cells.size() : 0;
    if (auto placed = font.rasterise_cached(glyph.id, sx, sy, x, baseline, glyph.memo)) {
      blend_glyph_coverage(pixmap, *placed->coverage, placed->left, placed->top, colour);
    }
    std::size_t after = glyph.memo.cells ? glyph.memo.cells->cells.size() : 0;
    if (after > kMaxMemoBytes) {
      glyph.memo = {};
      after = 0;
    }
    cell_bytes_ = cell_bytes_ - before + after;
  }

  void clear() {
    last_ = nullptr;
    fonts_.clear();
    glyphs_ = 0;
    cell_bytes_ = 0;
  }
  void enable(bool on) {
    enabled_ = on;
    clear();
  }
  detail::TextRunsHeld held() const { return {glyphs_, cell_bytes_}; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Runs = std::unordered_map<std::string, TextRun, Hash, std::equal_to<>>;

  Runs& runs_of(std::uint64_t serial) {
    for (auto& [known, runs] : fonts_)
      if (known == serial) return runs;
    last_ = nullptr;  // the maps may move
    return fonts_.emplace_back(serial, Runs{}).second;
  }

  std::vector<std::pair<std::uint64_t, Runs>> fonts_;
  Runs::value_type* last_ = nullptr;  // the run found last, of the font with `last_serial_`
  std::uint64_t last_serial_ = 0;
  std::size_t glyphs_ = 0;
  std::size_t cell_bytes_ = 0;
  bool enabled_ = true;
};

TextRuns& text_runs() {
  thread_local TextRuns runs;
  return runs;
}

bool covered_by(const Font& font, std::string_view text) {
  if (const TextRun* run = text_runs().find(font, text)) return run->covered;
  return font_covers(font, text);
}

bool wider_than(std::string_view text, std::int32_t max_width, float sx, float sy, const Font& font) {
  return static_cast<std::int64_t>(text_size(sx, sy, font, text).width) > max_width;
}

}  // namespace

namespace detail {

void use_text_runs(bool on) { text_runs().enable(on); }
TextRunsHeld text_runs_held() { return text_runs().held(); }

}  // namespace detail

void draw_text(Pixmap& pixmap, std::uint32_t colour, std::int32_t x, std::int32_t y, float scale_x, float scale_y,
               const Font& font, std::string_view text) {
  const float span = units_per_pixel_span(font);
  const float s_y = scale_y / span, s_x = scale_x / span;
  float caret = static_cast<float>(x);
  const float baseline = static_cast<float>(y) + font.ascent() * s_y;
  TextRuns& runs = text_runs();
  if (TextRun* run = runs.find(font, text)) {
    bool first = true;
    for (TextRun::Glyph& glyph : run->glyphs) {
      if (!first) caret += glyph.kerning * s_x;
      runs.blend(pixmap, colour, font, glyph, s_x, s_y, caret, baseline);
      caret += glyph.advance * s_x;
      first = false;
    }
    return;
  }
  std::uint32_t previous = 0;
  bool first = true;
  for (const auto& unit : units_of(text)) {
    const auto glyph = font.glyph_id(unit.ch);
    if (!first) caret += font.kerning(previous, glyph) * s_x;
    if (auto placed = font.rasterise_cached(glyph, s_x, s_y, caret, baseline)) {
      blend_glyph_coverage(pixmap, *placed->coverage, placed->left, placed->top, colour);
    }
    caret += font.advance(glyph) * s_x;
    previous = glyph;
    first = false;
  }
}

void draw_text_shadowed(Pixmap& pixmap, std::uint32_t colour, std::int32_t x, std::int32_t y, float scale_x,
                        float scale_y, const Font& font, std::string_view text) {
  draw_text(pixmap, 0, clamp_i32(static_cast<std::int64_t>(x) + 1), clamp_i32(static_cast<std::int64_t>(y) + 1),
            scale_x, scale_y, font, text);
  draw_text(pixmap, colour, x, y, scale_x, scale_y, font, text);
}

TextSize text_size(float scale_x, float scale_y, const Font& font, std::string_view text) {
  const float span = units_per_pixel_span(font);
  const float s_y = scale_y / span, s_x = scale_x / span;
  float unscaled = 0;
  if (!text.empty()) {
    const TextRun* run = text_runs().find(font, text);
    unscaled = run ? run->unscaled_width : unscaled_width(font, text);
  }
  const float width = text.empty() ? 0.0f : std::ceil(unscaled * s_x);
  const float height = std::ceil(font.ascent() * s_y - font.descent() * s_y);
  return {saturating_cast<std::uint32_t>(width), saturating_cast<std::uint32_t>(height)};
}

std::string truncate_to_width(std::string_view text, std::uint32_t max_width, float scale_x, float scale_y,
                              const Font& font) {
  if (text_size(scale_x, scale_y, font, text).width <= max_width) return std::string(text);
  const auto dots = text_size(scale_x, scale_y, font, "..").width;
  if (dots >= max_width) return "..";
  const std::uint32_t room = max_width - dots;
  std::string prefix;
  for (const auto& unit : units_of(text)) {
    std::string candidate = prefix;
    candidate.append(unit.bytes);
    if (text_size(scale_x, scale_y, font, candidate).width > room) break;
    prefix = std::move(candidate);
  }
  return prefix + "..";
}

void split_word_to_width(std::string_view word, std::int32_t max_width, float scale_x, float scale_y, const Font& font,
                         std::vector<std::string>& lines) {
  std::string piece;
  for (const auto& unit : units_of(word)) {
    std::string candidate = piece;
    candidate.append(unit.bytes);
    if (wider_than(candidate, max_width, scale_x, scale_y, font) && !piece.empty()) {
      lines.push_back(std::move(piece));
      piece = std::string(unit.bytes);
    } else {
      piece = std::move(candidate);
    }
  }
  if (!piece.empty()) lines.push_back(std::move(piece));
}

std::vector<std::string> wrap_text(std::string_view text, std::int32_t max_width, float scale_x, float scale_y,
                                   const Font& font) {
  std::vector<std::string> words;
  std::string word;
  for (const auto& unit : units_of(text)) {
    if (krev_core::is_unicode_white_space(unit.ch)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(unit.bytes);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));

  std::vector<std::string> lines;
  std::string line;
  auto start_line_with = [&](const std::string& w) {
    if (wider_than(w, max_width, scale_x, scale_y, font)) {
      split_word_to_width(w, max_width, scale_x, scale_y, font, lines);
      line = std::move(lines.back());
      lines.pop_back();
    } else {
      line = w;
    }
  };
  for (const auto& w : words) {
    if (line.empty()) {
      start_line_with(w);
      continue;
    }
    std::string candidate = line + " " + w;
    if (wider_than(candidate, max_width, scale_x, scale_y, font)) {
      lines.push_back(std::move(line));
      line.clear();
      start_line_with(w);
    } else {
      line = std::move(candidate);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::string format_thousands(std::int64_t value) {
  // The magnitude in unsigned arithmetic: the most negative value has no positive counterpart.
  const std::uint64_t magnitude =
      value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

void draw_ship_label(Pixmap& pixmap, float x, float y, const std::optional<std::string>& upper,
                     const std::optional<std::string>& lower, std::optional<std::uint32_t> colour, const FontSet& fonts,
                     float scale) {
  if ((!upper && !lower) || !fonts.primary) return;
  const std::int64_t line_height = std::max<std::int64_t>(round_i32(12.0f * scale), 1);
  const std::int64_t X = round_i32(x), Y = round_i32(y);
  // The last line sits where a label of one line sits; a line above it is one line spacing of its font
  // higher, and one pixel more for its shadow.
  const std::int64_t last_top = Y - line_height - round_i32(14.0f * scale);
  constexpr std::uint32_t kWhite = 0xFFFFFF;
  auto draw_line = [&](const std::string& text, std::uint32_t line_colour, std::int64_t top) {
    const auto choice = fonts.font_for(text, 10.0f * scale, covered_by);
    const auto w = text_size(choice.pixel_scale, choice.pixel_scale, *choice.font, text).width;
    const std::int64_t left = X - static_cast<std::int64_t>(w / 2);
    draw_text_shadowed(pixmap, line_colour, clamp_i32(left), clamp_i32(top), choice.pixel_scale, choice.pixel_scale,
                       *choice.font, text);
  };
  if (upper && lower) {
    const auto choice = fonts.font_for(*upper, 10.0f * scale, covered_by);
    const float spacing = choice.font->line_spacing() / units_per_pixel_span(*choice.font) * choice.pixel_scale;
    const std::int64_t step =
        std::max<std::int64_t>(line_height, saturating_cast<std::int64_t>(std::ceil(spacing)) + 1);
    draw_line(*upper, kWhite, last_top - step);
  } else if (upper) {
    draw_line(*upper, colour.value_or(kWhite), last_top);
  }
  if (lower) draw_line(*lower, colour.value_or(kWhite), last_top);
}

void draw_glow_title(Pixmap& pixmap, std::string_view title, const std::optional<std::string>& subtitle,
                     std::uint32_t glow_colour, bool subtitle_first, const FontSet& fonts, std::uint32_t span_width) {
  if (!fonts.primary) return;
  const Font& font = *fonts.primary;
  const float title_size = static_cast<float>(span_width) * 0.125f * fonts.primary_scale_factor;
  const float subtitle_size = static_cast<float>(span_width) * 0.125f * 0.25f * fonts.primary_scale_factor;
  const auto t = text_size(title_size, title_size, font, title);
  const TextSize s = subtitle ? text_size(subtitle_size, subtitle_size, font, *subtitle) : TextSize{};
  const std::int64_t gap = subtitle ? 8 : 0;
  const std::int64_t top = (static_cast<std::int64_t>(pixmap.height()) - s.height - t.height - gap) / 2;
  const std::int64_t span = span_width;
  const std::int64_t title_x = (span - t.width) / 2;
  const std::int64_t title_y = subtitle_first ? top + s.height + gap : top;
  const std::int64_t sub_x = (span - s.width) / 2;
  const std::int64_t sub_y = subtitle_first ? top : top + t.height + gap;

  constexpr std::array<std::array<int, 2>, 8> kDirections{
      {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
  auto at = [](std::int64_t v) { return clamp_i32(v); };
  auto ring = [&](std::string_view text, std::int64_t x, std::int64_t y, int d, std::uint32_t colour, float size) {
    for (const auto& dir : kDirections)
      draw_text(pixmap, colour, at(x + dir[0] * d), at(y + dir[1] * d), size, size, font, text);
  };
  auto scaled = [](std::uint32_t colour, float factor) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const float channel = std::clamp(static_cast<float>((colour >> shift) & 0xFF) * factor, 0.0f, 255.0f);
      out |= static_cast<std::uint32_t>(channel) << shift;
    }
    return out;
  };
  struct Ring {
    int d;
    bool glow;
    float factor;
  };
  constexpr std::array<Ring, 6> kRings{
      {{8, false, 0.15f}, {6, false, 0.25f}, {4, true, 0.3f}, {3, true, 0.45f}, {2, true, 0.6f}, {1, true, 0.8f}}};
  for (const auto& r : kRings)
    ring(title, title_x, title_y, r.d, r.glow ? scaled(glow_colour, r.factor) : 0u, title_size);
  draw_text(pixmap, 0xFFFFFF, at(title_x), at(title_y), title_size, title_size, font, title);
  if (subtitle) {
    ring(*subtitle, sub_x, sub_y, 2, 0, subtitle_size);
    draw_text(pixmap, rgb_word(200, 200, 200), at(sub_x), at(sub_y), subtitle_size, subtitle_size, font, *subtitle);
  }
}

}  // namespace krev_minimap_renderer
