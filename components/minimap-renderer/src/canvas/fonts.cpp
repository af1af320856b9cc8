/*
 * Opens TrueType fonts through FreeType, measures their glyphs in font units and turns them into
 * 8-bit coverage cells for text drawing. Loading tries the game's files build by build, then
 * system fonts, and yields a set of one primary font with optional fallbacks, each with a factor
 * that evens out its letter height. Drawing goes from a small caller-held memo to a per-font cache
 * and then to the rasteriser, which works at a pen fraction so that the cells can be reused at
 * other whole-pixel positions. FreeType calls on an open face are serialised by one mutex and the
 * cache by another.
 */
#include "krev_minimap_renderer/canvas/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_ADVANCES_H

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_core/utf8.hpp"

namespace krev_minimap_renderer {
namespace {

constexpr std::string_view kAssetsTarget = "krev_minimap_renderer::assets";
// A glyph bigger than this many pixels is not drawn: no overlay asks for one, and it bounds memory.
constexpr std::uint64_t kMaxGlyphPixels = 4096ull * 4096ull;

// Tried in order; the first that loads becomes the primary font and the rest are not read.
constexpr std::array<std::string_view, 3> kPrimaryFiles = {
    "gui/fonts/Tessaline.ttf", "gui/fonts/Tessaline_Regular.ttf", "gui/fonts/Tessaline_Bold.ttf"};
// All that load are kept, and their order decides which one wins when several cover a text.
constexpr std::array<std::string_view, 3> kFallbackFiles = {"gui/fonts/TessalineKO_Bold.ttf",
                                                             "gui/fonts/Source_Han_Sans_JP_Bold_TL.ttf",
                                                             "gui/fonts/Source_Han_Sans_CN_Bold_TL.ttf"};
constexpr std::array<std::string_view, 7> kSystemFonts = {
    "C:\\Windows\\Fonts\\segoeui.ttf",
    "C:\\Windows\\Fonts\\arial.ttf",
    "/System/Library/Fonts/Supplemental/Arial.ttf",
    "/Library/Fonts/Arial.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf"};

auto logger() { return krev_core::logging::get(kAssetsTarget); }

// Calls f with each code point until it returns false. The position moves by the decoded length,
// so the loop ends only if that length is never zero.
template <typename F>
void for_each_char(std::string_view text, F&& f) {
  for (std::size_t pos = 0; pos < text.size();) {
    auto unit = krev_core::decode_utf8(text, pos);
    pos += unit.length;
    if (!f(unit.code_point)) return;
  }
}

std::optional<std::vector<std::uint8_t>> read_local_file(std::string_view path) {
  return krev_core::read_file_bytes(std::filesystem::path(path));
}

}  // namespace

struct GlyphKey {
  std::uint32_t glyph, sx, sy, fx, fy;  // scales and pen fractions by their bits
  friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    // Mixes in one field at a time, so swapping the values of two fields gives a different chain
    // of steps; the final shift folds high bits into the low ones.
    for (const std::uint32_t v : {k.glyph, k.sx, k.sy, k.fx, k.fy}) h = (h ^ v) * 0x100000001B3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// Cached glyphs of one font; emptied when it grows past this many or this many cell bytes, as a frame draws
// far fewer.
constexpr std::size_t kMaxCachedGlyphs = 4096;
// 16,777,216 bytes, as many as the cells of the largest glyph allowed, so even that one fits into
// an emptied cache.
constexpr std::size_t kMaxCachedBytes = std::size_t{16} << 20;
// Pen positions beyond this many pixels are not cached: their sums with the cells' offsets stay exact below it.
constexpr float kMaxCachedPosition = 1073741824.0f;

// Owns the FreeType objects and the glyph cache of one font. The mutexes and cache are mutable
// because the const methods of a shared font use them.
struct Font::Impl {
  // FreeType reads a memory face from this buffer without copying it, so it must live as long as
  // the face.
  FontBytes bytes;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  mutable std::mutex mutex;  // a FreeType face serves one caller at a time
  mutable std::mutex cache_mutex;
  // A null entry: the glyph has no cells at that scale.
  mutable std::unordered_map<GlyphKey, std::shared_ptr<const Font::Coverage>, GlyphKeyHash> glyphs;
  // Sum of the cell bytes held in glyphs; changed together with the map, under cache_mutex.
  mutable std::size_t glyph_bytes = 0;
  std::uint64_t serial = 0;

  // The face goes first, because closing the library also destroys its faces. Either may be null
  // when parse gave up halfway. The font bytes are still alive here, as members are destroyed
  // after this body.
  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
  // Loads the glyph's unscaled outline into the face's slot; false without one.
  bool load_outline(std::uint32_t glyph) const {
    // The caller must hold the mutex for as long as it reads the slot, since the next load
    // replaces the outline. Points stay in font units.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    // A glyph without points, such as a space, counts as having no outline.
    return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0;
  }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

// Returns null for missing or empty bytes, data FreeType cannot open, and fonts without usable
// outlines or height. On an early return the Impl destructor frees what was opened so far.
std::shared_ptr<const Font> Font::parse(FontBytes bytes) {
  if (!bytes || bytes->empty()) return nullptr;
  // Shared by all parses in the process: serials start at 1 and a failed parse uses one up too, so
  // they can have gaps.
  static std::atomic<std::uint64_t> parsed{0};
  auto impl = std::make_unique<Impl>();
  impl->serial = ++parsed;
  // Stored before the face is opened, so that the face points into the buffer that Impl keeps.
  impl->bytes = std::move(bytes);
  if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
  if (FT_New_Memory_Face(impl->library, impl->bytes->data(), static_cast<FT_Long>(impl->bytes->size()), 0,
                         &impl->face) != 0) {
    impl->face = nullptr;
    return nullptr;
  }
  // The descender is normally negative: 1900 and -500 give a span of 2400. A span of zero or less
  // is refused because font_scale_factor divides by it.
  if (!FT_IS_SCALABLE(impl->face) || impl->face->ascender - impl->face->descender <= 0) return nullptr;
  return std::shared_ptr<const Font>(new Font(std::move(impl)));
}

std::uint64_t Font::serial() const { return impl_->serial; }

// In font units, like the other metrics here. Read without the lock, as it is set when the face
// opens and loading glyphs does not change it.
float Font::ascent() const { return static_cast<float>(impl_->face->ascender); }
float Font::descent() const { return static_cast<float>(impl_->face->descender); }
float Font::line_spacing() const {
  // A face that states no more than its span leaves no gap of its own.
  return std::max(static_cast<float>(impl_->face->height), ascent() - descent());
}

// Gives 0 when the font has no glyph for the character; font_covers relies on that.
std::uint32_t Font::glyph_id(char32_t ch) const {
  std::lock_guard lock(impl_->mutex);
  return FT_Get_Char_Index(impl_->face, ch);
}

// With no scaling FreeType reports plain font units instead of 16.16 pixels. A failed lookup
// counts as zero width.
float Font::advance(std::uint32_t glyph) const {
  std::lock_guard lock(impl_->mutex);
  FT_Fixed value = 0;
  if (FT_Get_Advance(impl_->face, glyph, FT_LOAD_NO_SCALE, &value) != 0) return 0;
  return static_cast<float>(value);
}

// The adjustment to add between two glyphs, in font units; negative pulls them together.
float Font::kerning(std::uint32_t left, std::uint32_t right) const {
  std::lock_guard lock(impl_->mutex);
  if (!FT_HAS_KERNING(impl_->face)) return 0;
  FT_Vector kern{};
  if (FT_Get_Kerning(impl_->face, left, right, FT_KERNING_UNSCALED, &kern) != 0) return 0;
  return static_cast<float>(kern.x);
}

// Exact bounds as xMin, yMin, xMax, yMax in font units with y pointing up, which is the order
// font_scale_factor indexes.
std::optional<std::array<float, 4>> Font::outline_bounds(std::uint32_t glyph) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->load_outline(glyph)) return std::nullopt;
  FT_BBox box{};
  FT_Outline_Get_BBox(&impl_->face->glyph->outline, &box);
  return std::array{static_cast<float>(box.xMin), static_cast<float>(box.yMin), static_cast<float>(box.xMax),
                    static_cast<float>(box.yMax)};
}

// sx and sy are pixels per font unit; x and baseline place the pen in pixels with y pointing down.
// It takes the face mutex itself, so a caller must not already hold it.
std::optional<Font::Coverage> Font::rasterise(std::uint32_t glyph, float sx, float sy, float x,
                                              float baseline) const {
  using krev_core::saturating_cast;
  if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(x) || !std::isfinite(baseline)) return std::nullopt;
  std::lock_guard lock(impl_->mutex);
  if (!impl_->load_outline(glyph)) return std::nullopt;
  const FT_Outline& source = impl_->face->glyph->outline;
  FT_Outline outline{};
  if (FT_Outline_New(impl_->library, static_cast<FT_UInt>(source.n_points), source.n_contours, &outline) != 0)
    return std::nullopt;
  // Frees the copied outline on every return below.
  struct Release {
    FT_Library lib;
    FT_Outline* o;
    ~Release() { FT_Outline_Done(lib, o); }
  } release{impl_->library, &outline};
  // Scaling changes points in place, so it is done on a copy with the same point and contour
  // counts.
  FT_Outline_Copy(&source, &outline);
  // Font units to 26.6 pixels; the fraction of the pen position is kept.
  FT_Matrix scale{saturating_cast<FT_Fixed>(std::round(sx * 64.0 * 65536.0)), 0, 0,
                  saturating_cast<FT_Fixed>(std::round(sy * 64.0 * 65536.0))};
  // The matrix is 16.16 and the result 26.6, hence both factors. With sx = 0.01 the entry is
  // 41943, and a coordinate of 1000 becomes 640, which is 10 pixels.
  FT_Outline_Transform(&outline, &scale);
  FT_BBox box{};
  // The control box encloses the control points too, so it may exceed the true outline but never
  // cuts into it.
  FT_Outline_Get_CBox(&outline, &box);
  // Rounded outwards to whole pixels: x = 10.25 with a box from 32 to 640 spans 10.75 to 20.25, so
  // left is 10, right 21 and the width 11.
  const double left = std::floor(x + box.xMin / 64.0), right = std::ceil(x + box.xMax / 64.0);
  // The y axis flips here, so yMax gives the top: baseline 20.5 with yMax 640 and yMin -128 gives
  // top 10 and bottom 23.
  const double top = std::floor(baseline - box.yMax / 64.0), bottom = std::ceil(baseline - box.yMin / 64.0);
  const double width = right - left, height = bottom - top;
  // Checked in doubles before any narrowing, so a huge scale is refused instead of overflowing the
  // size or the allocation.
  if (!(width > 0 && height > 0) || width * height > static_cast<double>(kMaxGlyphPixels)) return std::nullopt;
  if (left < INT32_MIN || top < INT32_MIN || left > INT32_MAX || top > INT32_MAX) return std::nullopt;
  // Moves the box's lower left corner to the origin, where FreeType's y-up bitmap space starts. In
  // the example the shifts are 16 and 160, which keep the pen's quarter and half pixel.
  FT_Outline_Translate(&outline, saturating_cast<FT_Pos>(std::round((x - left) * 64.0)),
                       saturating_cast<FT_Pos>(std::round((bottom - baseline) * 64.0)));
  Coverage out;
  out.left = static_cast<std::int32_t>(left);
  out.top = static_cast<std::int32_t>(top);
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.cells.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  FT_Bitmap bitmap{};
  bitmap.rows = out.height;
  bitmap.width = out.width;
  // A positive pitch makes the first row the top one, matching out.top; rows follow each other
  // without padding.
  bitmap.pitch = static_cast<int>(out.width);
  bitmap.buffer = out.cells.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  if (FT_Outline_Get_Bitmap(impl_->library, &outline, &bitmap) != 0) return std::nullopt;
  return out;
}

namespace {

// The font's cells for a glyph at pen fractions (fx, fy), rasterised when it has none yet.
std::shared_ptr<const Font::Coverage> cached_cells(const Font& font, const Font::Impl& impl, const GlyphKey& key,
                                                   float fx, float fy) {
  {
    // Held for the lookup only, so hits on other glyphs need not wait while one is rasterised
    // under the face mutex.
    const std::lock_guard lock(impl.cache_mutex);
    if (const auto it = impl.glyphs.find(key); it != impl.glyphs.end()) return it->second;
  }
  // Stays null when there is nothing to draw, and that is cached as well, so the glyph is not
  // tried again on each use.
  std::shared_ptr<const Font::Coverage> cells;
  if (auto made = font.rasterise(key.glyph, std::bit_cast<float>(key.sx), std::bit_cast<float>(key.sy), fx, fy))
    cells = std::make_shared<const Font::Coverage>(std::move(*made));
  const std::size_t bytes = cells ? cells->cells.size() : 0;
  const std::lock_guard lock(impl.cache_mutex);
  // Empties the whole cache instead of picking entries to evict. Cells already handed out survive
  // through their shared pointers.
  if (impl.glyphs.size() >= kMaxCachedGlyphs || impl.glyph_bytes + bytes > kMaxCachedBytes) {
    impl.glyphs.clear();
    impl.glyph_bytes = 0;
  }
  // Another thread may have added the same key meanwhile; its entry then stays and the bytes are
  // not counted twice.
  if (impl.glyphs.emplace(key, cells).second) impl.glyph_bytes += bytes;
  return cells;
}

}  // namespace

std::optional<Font::PlacedCoverage> Font::rasterise_cached(std::uint32_t glyph, float sx, float sy, float x,
                                                          float baseline) const {
  // A fresh memo matches no key, so this goes to the shared cache; its ownership of the cells then
  // passes to the result.
  CellsMemo none;
  const auto placed = rasterise_cached(glyph, sx, sy, x, baseline, none);
  if (!placed) return std::nullopt;
  return PlacedCoverage{std::move(none.cells), placed->left, placed->top};
}

// The result points at cells the memo owns, so use it before the memo is changed. The memo is
// written without a lock and its key does not name the font: keep one per caller and per font.
std::optional<Font::MemoPlacement> Font::rasterise_cached(std::uint32_t glyph, float sx, float sy, float x,
                                                          float baseline, CellsMemo& memo) const {
  if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(x) || !std::isfinite(baseline)) return std::nullopt;
  if (!(std::fabs(x) < kMaxCachedPosition && std::fabs(baseline) < kMaxCachedPosition)) {
    auto cells = rasterise(glyph, sx, sy, x, baseline);
    // Cells for this pen alone: the memo holds them without a key.
    memo = {};
    if (!cells) return std::nullopt;
    memo.cells = std::make_shared<const Coverage>(std::move(*cells));
    return MemoPlacement{memo.cells.get(), memo.cells->left, memo.cells->top};
  }
  // The cells depend on the pen position only through its fractions: moving it by whole pixels moves the
  // cells' bounds by as much and leaves the outline's offset inside them as it was, all exact in doubles.
  const float whole_x = std::floor(x), whole_y = std::floor(baseline);
  // Flooring keeps fractions positive left of zero: x = -3.25 splits into -4 and 0.75, and so
  // shares cells with x = 12.75.
  const float fx = x - whole_x, fy = baseline - whole_y;
  const GlyphKey key{glyph, std::bit_cast<std::uint32_t>(sx), std::bit_cast<std::uint32_t>(sy),
                     std::bit_cast<std::uint32_t>(fx), std::bit_cast<std::uint32_t>(fy)};
  const auto& k = memo.key;  // compared field by field: a call to memcmp costs more than the five
  if (!memo.known || k[0] != key.glyph || k[1] != key.sx || k[2] != key.sy || k[3] != key.fx || k[4] != key.fy) {
    memo.cells = cached_cells(*this, *impl_, key, fx, fy);
    memo.key = {key.glyph, key.sx, key.sy, key.fx, key.fy};
    memo.known = true;
  }
  if (!memo.cells) return std::nullopt;
  // Summed in 64 bits, as the offset can push the result out of the 32-bit range: whole_x = -4
  // with cells starting at 1 gives -3.
  const std::int64_t left = static_cast<std::int64_t>(whole_x) + memo.cells->left;
  const std::int64_t top = static_cast<std::int64_t>(whole_y) + memo.cells->top;
  if (left < INT32_MIN || top < INT32_MIN || left > INT32_MAX || top > INT32_MAX) return std::nullopt;
  return MemoPlacement{memo.cells.get(), static_cast<std::int32_t>(left), static_cast<std::int32_t>(top)};
}

// Uses the primary font both when it covers the text and when no font does. The size is multiplied
// by the chosen font's factor: 10 pixels at 1.2 asks for 12.
FontSet::Choice FontSet::font_for(std::string_view text, float pixel_size, CoversText covers) const {
  auto index = select_font_for_text(*this, text, covers);
  const Font* font = primary.get();
  float factor = primary_scale_factor;
  if (index && *index < fallbacks.size()) font = fallbacks[*index].get();
  if (index && *index < fallback_scale_factors.size()) factor = fallback_scale_factors[*index];
  return {font, pixel_size * factor};
}

// An unset reader, a missing file and an empty one all return nothing without a log line; only
// data that fails to parse is warned about.
std::optional<LoadedFont> load_game_font(const GameFileReader& build, std::string_view path) {
  auto bytes = build ? build(path) : std::nullopt;
  if (!bytes || bytes->empty()) return std::nullopt;
  // Shared so that the font and the returned data refer to one buffer instead of two copies.
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  auto font = Font::parse(shared);
  if (!font) {
    logger()->warn("Failed to parse game font path={}", path);
    return std::nullopt;
  }
  logger()->debug("Loaded game font path={}", path);
  return LoadedFont{std::move(font), std::move(shared)};
}

std::optional<FontSet> load_game_fonts(const GameFileReader& build) {
  FontSet set;
  for (auto path : kPrimaryFiles) {
    if (auto loaded = load_game_font(build, path)) {
      set.primary = std::move(loaded->font);
      set.primary_data = std::move(loaded->data);
      break;
    }
  }
  // Fallbacks alone do not make a set: without a primary the caller moves on to its next source.
  if (!set.primary) return std::nullopt;
  for (auto path : kFallbackFiles) {
    // A missing fallback is skipped. Font and data are pushed together, so the same index finds
    // both.
    if (auto loaded = load_game_font(build, path)) {
      set.fallbacks.push_back(std::move(loaded->font));
      set.fallback_data.push_back(std::move(loaded->data));
    }
  }
  set.primary_scale_factor = font_scale_factor(*set.primary);
  // Kept in the order of fallbacks, as font_for uses one index for both lists.
  for (const auto& font : set.fallbacks) set.fallback_scale_factors.push_back(font_scale_factor(*font));
  logger()->debug("Loaded game fonts fallback_count={} primary_scale_factor={}", set.fallbacks.size(),
                  set.primary_scale_factor);
  return set;
}

std::span<const std::string_view> system_font_paths() { return kSystemFonts; }

// Takes the first path that can be read and parsed, and returns a set without fallbacks; an error
// only when none works. An empty list means the built-in paths.
std::expected<FontSet, std::string> load_system_fallback_font(std::span<const std::string_view> paths) {
  logger()->warn("no Tessaline TTF in game files (older client?); falling back to a system font");
  if (paths.empty()) paths = kSystemFonts;
  for (auto path : paths) {
    auto bytes = read_local_file(path);
    if (!bytes) continue;
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    auto font = Font::parse(shared);
    if (!font) continue;
    logger()->debug("Loaded system fallback font path={}", path);
    FontSet set;
    // Measured before the font is moved into the set on the next step.
    set.primary_scale_factor = font_scale_factor(*font);
    set.primary = std::move(font);
    set.primary_data = std::move(shared);
    return set;
  }
  return std::unexpected(std::string(kNoUsableFont));
}

// The first build with a primary font supplies the whole set; fonts of different builds are never
// mixed.
std::expected<FontSet, std::string> load_minimap_fonts(const GameFileReader& build,
                                                       std::span<const GameFileReader> other_builds,
                                                       std::span<const std::string_view> system_paths) {
  if (auto set = load_game_fonts(build)) return std::move(*set);
  for (const auto& other : other_builds) {
    if (auto set = load_game_fonts(other)) return std::move(*set);
  }
  return load_system_fallback_font(system_paths);
}

// Factor that brings a capital M to 0.8 of the pixel size. For ascent 1900, descent -500 and an M
// from 0 to 1400, s is 1/24, top 41 and bottom 100: a ratio of 0.59 and a factor of about 1.36. A
// font lacking M is measured by its glyph 0.
float font_scale_factor(const Font& font) {
  auto bounds = font.outline_bounds(font.glyph_id(U'M'));
  if (!bounds) return 1.0f;
  const float s = 100.0f / (font.ascent() - font.descent());
  // Places the M on a baseline at 100 and rounds outwards to whole pixels, so the ratio moves in
  // steps of 0.01.
  const float top = std::floor(-(*bounds)[3] * s) + 100.0f;
  const float bottom = std::ceil(-(*bounds)[1] * s) + 100.0f;
  const float actual_ratio = (bottom - top) / 100.0f;
  // Written as a negation so that NaN also ends in the neutral factor.
  if (!(actual_ratio > 0.01f)) return 1.0f;
  const float factor = 0.8f / actual_ratio;
  logger()->debug("Font scale factor computed actual_ratio={} factor={}", actual_ratio, factor);
  return factor;
}

bool font_covers(const Font& font, std::string_view text) {
  bool all = true;
  // The assignment both records the answer and stops the walk at the first character without a
  // glyph; empty text counts as covered.
  for_each_char(text, [&](char32_t ch) { return all = font.glyph_id(ch) != 0; });
  return all;
}

// No index means either that the primary serves or that nothing covers the text; callers use the
// primary in both cases.
std::optional<std::size_t> select_font_for_text(const FontSet& fonts, std::string_view text,
                                                FontSet::CoversText covers) {
  if (covers == nullptr) covers = font_covers;
  if (text.empty() || !fonts.primary || covers(*fonts.primary, text)) return std::nullopt;
  // One fallback must cover the entire text, as fonts are not mixed within a string.
  for (std::size_t i = 0; i < fonts.fallbacks.size(); ++i) {
    if (fonts.fallbacks[i] && covers(*fonts.fallbacks[i], text)) return i;
  }
  return std::nullopt;
}

}  // namespace krev_minimap_renderer
