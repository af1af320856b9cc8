#include "krev_minimap_renderer/canvas/shapes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include <emmintrin.h>

#include "cairo_surface.hpp"
#include "pixel_order.hpp"

namespace krev_minimap_renderer {
namespace {

constexpr std::uint32_t kMaxImageWidth = 536870911;
// cairo addresses surfaces with int coordinates and strides.
constexpr std::uint32_t kMaxSurfaceSide = 32767;

double alpha8(float alpha) {
  const float clamped = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
  return static_cast<double>(static_cast<std::uint8_t>(clamped * 255.0f)) / 255.0;
}

void set_colour(cairo_t* cr, std::uint32_t colour, double alpha) {
  cairo_set_source_rgba(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0,
                        alpha);
}

bool finite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Records the pixels a drawing may change: the box from (x0, y0) to (x1, y1) grown by `margin`, rounded out.
// Antialiasing and filtering reach a pixel beyond the geometry; far out the rasteriser's fixed-point
// coordinates saturate, so a box beyond the surface's reach records the whole pixmap.
void touch_box(Pixmap& pixmap, double x0, double y0, double x1, double y1, double margin) {
  constexpr double kReach = kMaxSurfaceSide;
  const double box[] = {std::floor(std::min(x0, x1) - margin) - 1, std::floor(std::min(y0, y1) - margin) - 1,
                        std::ceil(std::max(x0, x1) + margin) + 1, std::ceil(std::max(y0, y1) + margin) + 1};
  for (const double v : box) {
    if (!(std::abs(v) <= kReach)) {
      pixmap.touch_all();
      return;
    }
  }
  pixmap.touch(static_cast<std::int64_t>(box[0]), static_cast<std::int64_t>(box[1]), static_cast<std::int64_t>(box[2]),
               static_cast<std::int64_t>(box[3]));
}

bool usable(const RgbaImage& image) {
  return image.width >= 1 && image.height >= 1 && image.width <= kMaxSurfaceSide && image.height <= kMaxSurfaceSide &&
         image.data.size() >= static_cast<std::size_t>(image.width) * image.height * 4;
}

// Premultiplied copy of an icon; with a tint every pixel takes the tint scaled by its luminance.
Pixmap icon_pixmap(const RgbaImage& icon, std::optional<std::uint32_t> tint) {
  Pixmap out(icon.width, icon.height);
  const std::size_t count = static_cast<std::size_t>(icon.width) * icon.height;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* s = icon.data.data() + i * 4;
    const float a = s[3] / 255.0f;
    if (a < 0.01f) continue;
    std::array<float, 3> rgb{static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])};
    if (tint) {
      const float l = (0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]) / 255.0f;
      for (int k = 0; k < 3; ++k) {
        const float t = static_cast<float>((*tint >> (8 * k)) & 0xFF);
        rgb[k] = std::trunc(std::clamp(l * t, 0.0f, 255.0f));
      }
    }
    std::uint8_t* d = out.data() + i * 4;
    d[kR] = static_cast<std::uint8_t>(std::clamp(rgb[0] * a, 0.0f, 255.0f));
    d[kG] = static_cast<std::uint8_t>(std::clamp(rgb[1] * a, 0.0f, 255.0f));
    d[kB] = static_cast<std::uint8_t>(std::clamp(rgb[2] * a, 0.0f, 255.0f));
    d[kA] = s[3];
  }
  return out;
}

void paint_source(cairo_t* cr, Pixmap& source, cairo_filter_t filter, double opacity) {
  CairoSource surface(source);
  cairo_set_source_surface(cr, surface.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), filter);
  cairo_paint_with_alpha(cr, opacity);
}

void circle_path(cairo_t* cr, float cx, float cy, float radius) {
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
  cairo_close_path(cr);
}

void stroke_style(cairo_t* cr, double width, cairo_line_cap_t cap, cairo_line_join_t join) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, cap);
  cairo_set_line_join(cr, join);
  cairo_set_miter_limit(cr, 4);
}

// The premultiplied pixel the rasteriser composites for a solid colour: its own conversion, asked once per
// colour and kept for the thread.
using Pixel = std::array<std::uint8_t, 4>;
Pixel solid_pixel(std::uint32_t colour, double alpha) {
  struct Entry {
    std::uint32_t colour;
    double alpha;
    Pixel pixel;
  };
  thread_local std::vector<Entry> known;
  for (const Entry& entry : known)
    if (entry.colour == colour && entry.alpha == alpha) return entry.pixel;
  Pixmap one(1, 1);
  {
    CairoTarget target(one);
    set_colour(target.get(), colour, alpha);
    cairo_paint(target.get());
  }
  const Pixel pixel{one.data()[0], one.data()[1], one.data()[2], one.data()[3]};
  if (known.size() >= 256) known.erase(known.begin());
  known.push_back({colour, alpha, pixel});
  return pixel;
}

// x * y / 255 rounded, as the compositor divides.
inline std::uint32_t mul_un8(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t t = x * y + 0x80u;
  return ((t >> 8) + t) >> 8;
}

// `source` over four pixels, each channel min(255, source + pixel x (255 - source alpha) / 255).
inline __m128i over_four(__m128i pixels, __m128i source, __m128i keep) {
  const __m128i none = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(0x80), spread = _mm_set1_epi16(0x0101);
  const __m128i lo =
      _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pixels, none), keep), half), spread);
  const __m128i hi =
      _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pixels, none), keep), half), spread);
  return _mm_adds_epu8(source, _mm_packus_epi16(lo, hi));
}

// A solid translucent colour over the whole pixels [x0, x1) x [y0, y1), inside the pixmap: what the rasteriser
// stores for a rectangle on pixel edges. Panels lie on flat backgrounds, so a run of equal pixels is worked
// out once.
void over_area(Pixmap& pixmap, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, Pixel source) {
  pixmap.touch(x0, y0, x1, y1);
  std::uint32_t word = 0;
  std::memcpy(&word, source.data(), 4);
  const __m128i s = _mm_set1_epi32(static_cast<int>(word));
  const __m128i keep = _mm_set1_epi16(static_cast<short>(255 - source[kA]));
  __m128i seen = _mm_set1_epi32(-1), made = over_four(seen, s, keep);
  for (std::uint32_t y = y0; y < y1; ++y) {
    std::uint8_t* row = pixmap.data() + static_cast<std::size_t>(y) * pixmap.stride();
    std::uint32_t x = x0;
    for (; x + 4 <= x1; x += 4) {
      auto* at = reinterpret_cast<__m128i*>(row + static_cast<std::size_t>(x) * 4);
      const __m128i pixels = _mm_loadu_si128(at);
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, seen)) != 0xFFFF) {
        seen = pixels;
        made = over_four(pixels, s, keep);
      }
      _mm_storeu_si128(at, made);
    }
    for (; x < x1; ++x) {
      std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
      for (int k = 0; k < 4; ++k)
        p[k] = static_cast<std::uint8_t>(std::min(255u, source[k] + mul_un8(p[k], 255u - source[kA])));
    }
  }
}

// A shape's coverage as the rasteriser works it out (0 to 255 a pixel), over a box of pixels.
struct Coverage {
  std::int64_t left = 0, top = 0;
  int width = 0, height = 0;
  std::vector<std::uint8_t> cells;
};

enum class ShapeKind : std::uint8_t { FilledCircle, StrokedCircle };

// Coverage of circles drawn again at the same place, frame after frame (capture and buff rings stay put). A
// shape is rasterised for keeping the second time it is drawn, so that moving marks cost nothing extra.
class CoverageCache {
 public:
  struct Key {
    ShapeKind kind;
    float cx, cy, radius, width;
    bool operator==(const Key&) const = default;
  };

  // The kept coverage of `key`, made by `make` on its second request; null before.
  template <class Make>
  const Coverage* get(const Key& key, Make&& make) {
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      if (!(kept_[i].first == key)) continue;
      if (!kept_[i].second) kept_[i].second = make();
      return kept_[i].second ? &*kept_[i].second : nullptr;
    }
    if (kept_.size() >= kKept) kept_.erase(kept_.begin());
    kept_.emplace_back(key, std::nullopt);
    return nullptr;
  }

 private:
  static constexpr std::size_t kKept = 32;
  std::vector<std::pair<Key, std::optional<Coverage>>> kept_;
};

CoverageCache& coverage_cache() {
  thread_local CoverageCache cache;
  return cache;
}

// Rasterises `path` (drawn by `trace` in pixmap coordinates) as coverage over the box, which must hold all of it.
template <class Trace>
std::optional<Coverage> rasterise_coverage(std::int64_t left, std::int64_t top, int width, int height, Trace&& trace) {
  Coverage out;
  out.left = left;
  out.top = top;
  out.width = width;
  out.height = height;
  out.cells.assign(static_cast<std::size_t>(width) * height, 0);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(out.cells.data(), CAIRO_FORMAT_A8, width, height, width);
  if (cairo_image_surface_get_stride(surface) != width) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  // Whole-pixel offsets move the shape by whole fixed-point steps: the same coverage in each pixel.
  cairo_surface_set_device_offset(surface, static_cast<double>(-left), static_cast<double>(-top));
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  trace(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  if (!ok) return std::nullopt;
  return out;
}

// The colour through the coverage over the pixmap: per pixel the source scaled by the coverage, then over.
// Inside a shape the coverage is full and the pixels under it often alike: four such pixels at a time.
void over_coverage(Pixmap& pixmap, const Coverage& coverage, Pixel source) {
  pixmap.touch(coverage.left, coverage.top, coverage.left + coverage.width, coverage.top + coverage.height);
  std::uint32_t word = 0;
  std::memcpy(&word, source.data(), 4);
  const __m128i s = _mm_set1_epi32(static_cast<int>(word));
  const __m128i keep_full = _mm_set1_epi16(static_cast<short>(255 - source[kA]));
  __m128i seen = _mm_set1_epi32(-1), made = over_four(seen, s, keep_full);
  const auto one = [&](std::uint8_t* p, std::uint32_t m) {
    const std::uint32_t sa = mul_un8(source[kA], m), keep = 255u - sa;
    for (int k = 0; k < 4; ++k) {
      const std::uint32_t sk = k == static_cast<int>(kA) ? sa : mul_un8(source[k], m);
      p[k] = static_cast<std::uint8_t>(std::min(255u, sk + mul_un8(p[k], keep)));
    }
  };
  for (int y = 0; y < coverage.height; ++y) {
    const std::uint8_t* cells = coverage.cells.data() + static_cast<std::size_t>(y) * coverage.width;
    std::uint8_t* row = pixmap.data() + static_cast<std::size_t>(coverage.top + y) * pixmap.stride() +
                        static_cast<std::size_t>(coverage.left) * 4;
    int x = 0;
    for (; x + 4 <= coverage.width; x += 4) {
      std::uint32_t four = 0;
      std::memcpy(&four, cells + x, 4);
      if (four == 0) continue;
      std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
      if (four == 0xFFFFFFFFu) {
        auto* at = reinterpret_cast<__m128i*>(p);
        const __m128i pixels = _mm_loadu_si128(at);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, seen)) != 0xFFFF) {
          seen = pixels;
          made = over_four(pixels, s, keep_full);
        }
        _mm_storeu_si128(at, made);
        continue;
      }
      for (int k = 0; k < 4; ++k)
        if (cells[x + k]) one(p + static_cast<std::size_t>(k) * 4, cells[x + k]);
    }
    for (; x < coverage.width; ++x)
      if (cells[x]) one(row + static_cast<std::size_t>(x) * 4, cells[x]);
  }
}

// Draws a circle through the coverage cache when it lies inside the pixmap with room to spare (at the edges
// the rasteriser's clipping is left to it); false when the caller must draw it.
template <class Trace>
bool over_kept_circle(Pixmap& pixmap, const CoverageCache::Key& key, double reach, std::uint32_t colour, double alpha,
                      Trace&& trace) {
  const double left = std::floor(key.cx - reach) - 2, top = std::floor(key.cy - reach) - 2;
  const double right = std::ceil(key.cx + reach) + 2, bottom = std::ceil(key.cy + reach) + 2;
  if (!(left >= 0 && top >= 0 && right <= pixmap.width() && bottom <= pixmap.height())) return false;
  const Coverage* coverage = coverage_cache().get(key, [&] {
    return rasterise_coverage(static_cast<std::int64_t>(left), static_cast<std::int64_t>(top),
                              static_cast<int>(right - left), static_cast<int>(bottom - top), trace);
  });
  if (!coverage) return false;
  over_coverage(pixmap, *coverage, solid_pixel(colour, alpha));
  return true;
}

// Premultiplied copies of the pictures drawn, kept for the thread while their pixels stay the same: the
// panels draw the same icons, silhouettes and ribbons frame after frame. `variant` tells the ways of making
// one picture apart (a tint, or none).
class KeptPictures {
 public:
  template <class Make>
  Pixmap* get(const RgbaImage& image, std::uint64_t variant, Make&& make) {
    ++clock_;
    const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 4;
    for (Entry& entry : kept_) {
      if (entry.variant != variant || entry.width != image.width || entry.height != image.height) continue;
      if (std::memcmp(entry.source.data(), image.data.data(), bytes) != 0) continue;
      entry.used = clock_;
      return &*entry.picture;
    }
    std::optional<Pixmap> picture = make();
    if (!picture) return nullptr;
    // A picture and its source take twice its bytes; one beyond the budget is drawn without being kept.
    if (2 * bytes > kBudget) {
      unkept_ = std::move(picture);
      return &*unkept_;
    }
    while (!kept_.empty() && (kept_.size() >= kKept || held_ + 2 * bytes > kBudget)) {
      auto oldest = std::ranges::min_element(kept_, {}, &Entry::used);
      held_ -= 2 * oldest->source.size();
      if (oldest != kept_.end() - 1) *oldest = std::move(kept_.back());
      kept_.pop_back();
    }
    held_ += 2 * bytes;
    kept_.push_back({variant,
                     image.width,
                     image.height,
                     {image.data.begin(), image.data.begin() + bytes},
                     std::move(picture),
                     clock_});
    return &*kept_.back().picture;
  }

 private:
  static constexpr std::size_t kKept = 96;
  static constexpr std::size_t kBudget = std::size_t{16} << 20;
  struct Entry {
    std::uint64_t variant;
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint8_t> source;
    std::optional<Pixmap> picture;
    std::uint64_t used;
  };
  std::vector<Entry> kept_;
  std::size_t held_ = 0;  // bytes of the kept pictures and their sources
  std::optional<Pixmap> unkept_;
  std::uint64_t clock_ = 0;
};

KeptPictures& kept_pictures() {
  thread_local KeptPictures kept;
  return kept;
}

constexpr std::uint64_t kPlain = 1ull << 32;
constexpr std::uint64_t kUntinted = 2ull << 32;

}  // namespace

std::optional<Pixmap> premultiply_image(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageWidth) return std::nullopt;
  if (image.data.size() < static_cast<std::size_t>(image.width) * image.height * 4) return std::nullopt;
  Pixmap out(image.width, image.height);
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* s = image.data.data() + i * 4;
    std::uint8_t* d = out.data() + i * 4;
    // Icons are mostly opaque or empty pixels, which the product leaves as they are or clears.
    if (s[3] == 255) {
      d[kR] = s[0];
      d[kG] = s[1];
      d[kB] = s[2];
      d[kA] = 255;
      continue;
    }
    if (s[3] == 0) continue;  // the pixmap starts transparent black
    const float a = s[3] / 255.0f;
    d[kR] = static_cast<std::uint8_t>(std::clamp(s[0] * a, 0.0f, 255.0f));
    d[kG] = static_cast<std::uint8_t>(std::clamp(s[1] * a, 0.0f, 255.0f));
    d[kB] = static_cast<std::uint8_t>(std::clamp(s[2] * a, 0.0f, 255.0f));
    d[kA] = s[3];
  }
  return out;
}

void draw_image(Pixmap& pixmap, const RgbaImage& image, std::int32_t x, std::int32_t y) {
  if (!usable(image)) return;
  Pixmap* source = kept_pictures().get(image, kPlain, [&] { return premultiply_image(image); });
  if (!source) return;
  touch_box(pixmap, x, y, static_cast<double>(x) + image.width, static_cast<double>(y) + image.height, 0);
  CairoTarget target(pixmap);
  cairo_translate(target.get(), x, y);
  paint_source(target.get(), *source, CAIRO_FILTER_NEAREST, 1.0);
}

void draw_image_scaled(Pixmap& pixmap, const RgbaImage& image, float cx, float cy, float factor) {
  if (!usable(image) || !finite({cx, cy, factor}) || factor <= 0) return;
  Pixmap* source = kept_pictures().get(image, kPlain, [&] { return premultiply_image(image); });
  if (!source) return;
  const double half_w = factor * image.width / 2.0, half_h = factor * image.height / 2.0;
  touch_box(pixmap, cx - half_w, cy - half_h, cx + half_w, cy + half_h, 1);
  CairoTarget target(pixmap);
  cairo_translate(target.get(), cx - factor * image.width / 2.0f, cy - factor * image.height / 2.0f);
  cairo_scale(target.get(), factor, factor);
  paint_source(target.get(), *source, CAIRO_FILTER_BILINEAR, 1.0);
}

void draw_rotated_icon(Pixmap& pixmap, const RgbaImage& icon, float cx, float cy, float heading,
                       std::optional<std::uint32_t> tint, float opacity, float factor) {
  if (!usable(icon) || !finite({cx, cy, heading, opacity, factor}) || factor <= 0) return;
  Pixmap& source = *kept_pictures().get(icon, tint ? *tint : kUntinted,
                                        [&] { return std::optional<Pixmap>(icon_pixmap(icon, tint)); });
  // Turned any way, the icon stays within its half diagonal of the centre.
  const double reach = factor * std::hypot(static_cast<double>(icon.width), static_cast<double>(icon.height)) / 2.0;
  touch_box(pixmap, cx - reach, cy - reach, cx + reach, cy + reach, 1);
  // The angle goes through degrees in single precision, as the rasteriser's transform takes it.
  const float degrees = (std::numbers::pi_v<float> / 2.0f - heading) * (180.0f / std::numbers::pi_v<float>);
  const float angle = degrees * (std::numbers::pi_v<float> / 180.0f);
  CairoTarget target(pixmap);
  cairo_t* cr = target.get();
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  cairo_scale(cr, factor, factor);
  cairo_translate(cr, -(icon.width / 2.0), -(icon.height / 2.0));
  paint_source(cr, source, CAIRO_FILTER_BILINEAR, std::clamp(opacity, 0.0f, 1.0f));
}

void draw_turned_icon(Pixmap& pixmap, const RgbaImage& icon, std::int32_t x, std::int32_t y, std::int32_t size,
                      std::uint32_t tint, bool counter_clockwise) {
  if (!usable(icon) || size <= 0) return;
  Pixmap& source = *kept_pictures().get(icon, tint, [&] { return std::optional<Pixmap>(icon_pixmap(icon, tint)); });
  const double factor = static_cast<double>(size) / std::max(icon.width, icon.height);
  touch_box(pixmap, x, y, static_cast<double>(x) + size, static_cast<double>(y) + size, 1);
  CairoTarget target(pixmap);
  cairo_t* cr = target.get();
  cairo_translate(cr, x + size / 2.0f, y + size / 2.0f);
  cairo_rotate(cr, counter_clockwise ? -std::numbers::pi / 2 : std::numbers::pi / 2);
  cairo_scale(cr, factor, factor);
  cairo_translate(cr, -(icon.width / 2.0), -(icon.height / 2.0));
  paint_source(cr, source, CAIRO_FILTER_BILINEAR, 1.0);
}

RgbaImage recolor_icon(const RgbaImage& image, std::uint32_t colour) {
  RgbaImage out = image;
  for (std::size_t i = 0; i + 3 < out.data.size(); i += 4) {
    if (out.data[i + 3] == 0) continue;
    out.data[i] = colour & 0xFF;
    out.data[i + 1] = (colour >> 8) & 0xFF;
    out.data[i + 2] = (colour >> 16) & 0xFF;
  }
  return out;
}

RgbaImage outline_icon(const RgbaImage& image, std::int32_t radius, std::uint32_t colour, std::uint8_t alpha) {
  radius = std::clamp(radius, 0, 1024);
  const std::int64_t w = image.width, h = image.height;
  if (image.data.size() < static_cast<std::size_t>(w * h * 4)) return {};
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(w + 2 * radius);
  out.height = static_cast<std::uint32_t>(h + 2 * radius);
  out.data.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
  auto solid = [&](std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x < w && y < h && image.data[static_cast<std::size_t>(y * w + x) * 4 + 3] > 128;
  };
  const std::int64_t r = radius;
  for (std::int64_t oy = 0; oy < out.height; ++oy) {
    for (std::int64_t ox = 0; ox < out.width; ++ox) {
      const std::int64_t ix = ox - r, iy = oy - r;
      if (solid(ix, iy)) continue;
      bool near = false;
      for (std::int64_t dy = -r; dy <= r && !near; ++dy)
        for (std::int64_t dx = -r; dx <= r && !near; ++dx) near = dx * dx + dy * dy <= r * r && solid(ix + dx, iy + dy);
      if (!near) continue;
      std::uint8_t* d = out.data.data() + static_cast<std::size_t>(oy * out.width + ox) * 4;
      d[0] = colour & 0xFF;
      d[1] = (colour >> 8) & 0xFF;
      d[2] = (colour >> 16) & 0xFF;
      d[3] = alpha;
    }
  }
  return out;
}

void fill_rect(Pixmap& pixmap, float x, float y, float width, float height, std::uint32_t colour, float alpha) {
  if (!finite({x, y, width, height}) || width < 0 || height < 0) return;
  if (width == 0 || height == 0) return;
  // An opaque rectangle on whole pixels covers each pixel fully or not at all: the rasteriser would only store
  // the colour, which is done here without setting it up (panels and bars are many such rectangles a frame).
  const double right = static_cast<double>(x) + width;
  const double bottom = static_cast<double>(y) + height;
  // Far out, the rasteriser's fixed-point coordinates saturate; those keep to it.
  const auto near = [](double v) { return std::abs(v) <= kMaxSurfaceSide; };
  if (alpha8(alpha) == 1.0 && pixmap.width() <= kMaxSurfaceSide && pixmap.height() <= kMaxSurfaceSide && near(x) &&
      near(y) && near(right) && near(bottom) && x == std::floor(x) && y == std::floor(y) &&
      right == std::floor(right) && bottom == std::floor(bottom)) {
    const double left = std::clamp<double>(x, 0, pixmap.width());
    const double top = std::clamp<double>(y, 0, pixmap.height());
    const double end_x = std::clamp<double>(right, 0, pixmap.width());
    const double end_y = std::clamp<double>(bottom, 0, pixmap.height());
    if (end_x > left && end_y > top) {
      pixmap.fill_area(static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                       static_cast<std::uint32_t>(end_x - left), static_cast<std::uint32_t>(end_y - top), colour & 0xFF,
                       (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 255);
    }
    return;
  }
  // A translucent one on whole pixels covers them fully too: the colour goes over each.
  if (pixmap.width() <= kMaxSurfaceSide && pixmap.height() <= kMaxSurfaceSide && near(x) && near(y) && near(right) &&
      near(bottom) && x == std::floor(x) && y == std::floor(y) && right == std::floor(right) &&
      bottom == std::floor(bottom)) {
    const double left = std::clamp<double>(x, 0, pixmap.width());
    const double top = std::clamp<double>(y, 0, pixmap.height());
    const double end_x = std::clamp<double>(right, 0, pixmap.width());
    const double end_y = std::clamp<double>(bottom, 0, pixmap.height());
    const double a = alpha8(alpha);
    if (end_x > left && end_y > top && a > 0) {
      over_area(pixmap, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                static_cast<std::uint32_t>(end_x), static_cast<std::uint32_t>(end_y), solid_pixel(colour, a));
    }
    return;
  }
  // The rasteriser covers only pixels the rectangle reaches: no margin (a bar ending on the map's first row
  // would count the map as drawn into).
  if (std::abs(right) <= kMaxSurfaceSide && std::abs(bottom) <= kMaxSurfaceSide && std::abs(x) <= kMaxSurfaceSide &&
      std::abs(y) <= kMaxSurfaceSide) {
    pixmap.touch(static_cast<std::int64_t>(std::floor(x)), static_cast<std::int64_t>(std::floor(y)),
                 static_cast<std::int64_t>(std::ceil(right)), static_cast<std::int64_t>(std::ceil(bottom)));
  } else {
    touch_box(pixmap, x, y, right, bottom, 0);
  }
  CairoTarget target(pixmap);
  cairo_rectangle(target.get(), x, y, width, height);
  set_colour(target.get(), colour, alpha8(alpha));
  cairo_fill(target.get());
}

float rounded_rect_corner_radius(float width, float height) { return std::min(height / 2, std::min(width / 2, 3.0f)); }

void fill_rounded_rect(Pixmap& pixmap, float x, float y, float width, float height) {
  if (!finite({x, y, width, height}) || width <= 0 || height <= 0) return;
  const double c = rounded_rect_corner_radius(width, height);
  const double r = x + width, b = y + height;
  touch_box(pixmap, x, y, r, b, 0);
  CairoTarget target(pixmap);
  cairo_t* cr = target.get();
  // Quadratic corners expressed as cubics with the usual 2/3 control points.
  double cx = x + c, cy = y;
  auto quad = [&](double qx, double qy, double ex, double ey) {
    cairo_curve_to(cr, cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy), ex + 2.0 / 3 * (qx - ex),
                   ey + 2.0 / 3 * (qy - ey), ex, ey);
    cx = ex;
    cy = ey;
  };
  auto line = [&](double ex, double ey) {
    cairo_line_to(cr, ex, ey);
    cx = ex;
    cy = ey;
  };
  cairo_move_to(cr, cx, cy);
  line(r - c, y);
  quad(r, y, r, y + c);
  line(r, b - c);
  quad(r, b, r - c, b);
  line(x + c, b);
  quad(x, b, x, b - c);
  line(x, y + c);
  quad(x, y, x + c, y);
  cairo_close_path(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgba(cr, 0, 0, 0, 140 / 255.0);
  cairo_fill(cr);
}

void fill_circle(Pixmap& pixmap, float cx, float cy, float radius, std::uint32_t colour, float alpha) {
  if (!finite({cx, cy, radius}) || radius <= 0) return;
  const auto trace = [&](cairo_t* cr) {
    circle_path(cr, cx, cy, radius);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  };
  if (over_kept_circle(pixmap, {ShapeKind::FilledCircle, cx, cy, radius, 0}, radius, colour, alpha8(alpha), trace))
    return;
  touch_box(pixmap, cx - radius, cy - radius, cx + radius, cy + radius, 0);
  CairoTarget target(pixmap);
  circle_path(target.get(), cx, cy, radius);
  cairo_set_fill_rule(target.get(), CAIRO_FILL_RULE_WINDING);
  set_colour(target.get(), colour, alpha8(alpha));
  cairo_fill(target.get());
}

namespace {

// Sub-rows per pixel row when scan-converting a small disc, as cairo's own rasteriser samples.
constexpr int kSubRows = 15;
// Discs up to this radius go through the small-disc masks; the mask box below bounds them.
constexpr float kSmallDiscRadius = 6.0f;
constexpr int kMaskSide = 2 * 7 + 1;
// A disc's centre is rounded to 1/16 of a pixel (whole, half and quarter positions stay exact): 256 masks
// serve every position.
constexpr int kSteps = 16;

// The coverage (0 to 1) of one disc on a square box of pixels, its centre at (margin + fx, margin + fy).
struct DiscMask {
  int side = 0;
  std::array<float, kMaskSide * kMaskSide> cover{};
};

// Exact horizontal coverage on kSubRows sub-rows per pixel row.
void scan_disc(DiscMask& mask, float cx, float cy, float radius) {
  constexpr float kStep = 1.0f / kSubRows;
  const float r2 = radius * radius, right_edge = static_cast<float>(mask.side);
  for (int y = 0; y < mask.side; ++y) {
    float* row = mask.cover.data() + static_cast<std::ptrdiff_t>(y) * mask.side;
    const float top = static_cast<float>(y) + 0.5f * kStep - cy;
    for (int s = 0; s < kSubRows; ++s) {
      const float dy = top + static_cast<float>(s) * kStep;
      const float h2 = r2 - dy * dy;
      if (h2 <= 0) continue;
      const float h = std::sqrt(h2);
      const float left = std::max(cx - h, 0.0f), right = std::min(cx + h, right_edge);
      if (left >= right) continue;
      int x = static_cast<int>(left);  // left is not negative: truncation is floor
      float from = left;
      for (float edge = static_cast<float>(x + 1); from < right; ++x, from = edge, edge += 1.0f)
        row[x] += std::min(right, edge) - from;
    }
    for (int x = 0; x < mask.side; ++x) row[x] = std::min(row[x] * kStep, 1.0f);
  }
}

// The masks of one radius, made when first needed. Each drawing thread keeps its own.
class DiscMasks {
 public:
  const DiscMask& get(float radius, int fx, int fy) {
    if (radius != radius_) {
      radius_ = radius;
      margin_ = static_cast<int>(radius) + 1;
      for (auto& mask : masks_) mask.reset();
    }
    auto& slot = masks_[static_cast<std::size_t>(fy * kSteps + fx)];
    if (!slot) {
      slot.emplace();
      slot->side = 2 * margin_ + 1;
      const auto centre = [&](int f) { return static_cast<float>(margin_) + static_cast<float>(f) / kSteps; };
      scan_disc(*slot, centre(fx), centre(fy), radius);
    }
    return *slot;
  }
  int margin() const { return margin_; }

 private:
  float radius_ = -1;
  int margin_ = 0;
  std::array<std::optional<DiscMask>, kSteps * kSteps> masks_;
};

// Blends one small disc over the premultiplied pixmap. Trails draw tens of thousands of these a frame; a
// cairo fill costs about 2 us each.
void fill_small_disc(Pixmap& pixmap, DiscMasks& masks, float cx, float cy, float radius, std::uint32_t colour,
                     std::uint8_t alpha) {
  const int width = static_cast<int>(pixmap.width()), height = static_cast<int>(pixmap.height());
  if (cx + radius < 0 || cy + radius < 0 || cx - radius > static_cast<float>(width) ||
      cy - radius > static_cast<float>(height))
    return;
  const int qx = static_cast<int>(std::floor(cx * kSteps + 0.5f)),
            qy = static_cast<int>(std::floor(cy * kSteps + 0.5f));
  const int fx = ((qx % kSteps) + kSteps) % kSteps, fy = ((qy % kSteps) + kSteps) % kSteps;
  const DiscMask& mask = masks.get(radius, fx, fy);
  const int left = (qx - fx) / kSteps - masks.margin(), top = (qy - fy) / kSteps - masks.margin();
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(left + mask.side, width), y1 = std::min(top + mask.side, height);
  pixmap.touch(x0, y0, x1, y1);
  const float sr = static_cast<float>(colour & 0xFF), sg = static_cast<float>((colour >> 8) & 0xFF),
              sb = static_cast<float>((colour >> 16) & 0xFF), sa = static_cast<float>(alpha) / 255.0f;
  for (int y = y0; y < y1; ++y) {
    const float* row = mask.cover.data() + static_cast<std::ptrdiff_t>(y - top) * mask.side - left;
    std::uint8_t* line = pixmap.data() + static_cast<std::size_t>(y) * pixmap.stride();
    for (int x = x0; x < x1; ++x) {
      const float a = row[x] * sa;
      if (a <= 0) continue;
      std::uint8_t* p = line + static_cast<std::size_t>(x) * 4;
      const float keep = 1.0f - a;
      auto blend = [&](std::size_t channel, float source) {
        p[channel] = static_cast<std::uint8_t>(std::min(source * a + p[channel] * keep, 255.0f) + 0.5f);
      };
      blend(kR, sr);
      blend(kG, sg);
      blend(kB, sb);
      blend(kA, 255.0f);
    }
  }
}

}  // namespace

void fill_circles(Pixmap& pixmap, const std::vector<Disc>& discs, float radius, float alpha) {
  if (discs.empty() || !finite({radius}) || radius <= 0) return;
  if (radius <= kSmallDiscRadius) {
    const std::uint8_t a8 = static_cast<std::uint8_t>(std::lround(alpha8(alpha) * 255.0));
    thread_local DiscMasks masks;
    for (const Disc& disc : discs) {
      if (finite({disc.x, disc.y})) fill_small_disc(pixmap, masks, disc.x, disc.y, radius, disc.colour, a8);
    }
    return;
  }
  CairoTarget target(pixmap);
  cairo_t* cr = target.get();
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  for (const Disc& disc : discs) {
    if (!finite({disc.x, disc.y})) continue;
    touch_box(pixmap, disc.x - radius, disc.y - radius, disc.x + radius, disc.y + radius, 0);
    circle_path(cr, disc.x, disc.y, radius);
    set_colour(cr, disc.colour, alpha8(alpha));
    cairo_fill(cr);
  }
}

void stroke_circle(Pixmap& pixmap, float cx, float cy, float radius, std::uint32_t colour, float alpha, float width) {
  if (!finite({cx, cy, radius, width}) || radius <= 0 || width <= 0) return;
  const auto trace = [&](cairo_t* cr) {
    circle_path(cr, cx, cy, radius);
    stroke_style(cr, width, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
  };
  // The closing join is a miter, which the limit keeps within twice the width.
  if (over_kept_circle(pixmap, {ShapeKind::StrokedCircle, cx, cy, radius, width}, radius + 2.0 * width, colour,
                       alpha8(alpha), trace))
    return;
  touch_box(pixmap, cx - radius, cy - radius, cx + radius, cy + radius, 2.0 * width);
  CairoTarget target(pixmap);
  circle_path(target.get(), cx, cy, radius);
  stroke_style(target.get(), width, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
  set_colour(target.get(), colour, alpha8(alpha));
  cairo_stroke(target.get());
}

void draw_dashed_circle(Pixmap& pixmap, float cx, float cy, float radius, std::uint32_t colour, float alpha) {
  if (!finite({cx, cy, radius}) || radius <= 0) return;
  touch_box(pixmap, cx - radius, cy - radius, cx + radius, cy + radius, 2.0);
  CairoTarget target(pixmap);
  cairo_t* cr = target.get();
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
  stroke_style(cr, 1.0, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
  const double dashes[] = {8.0, 8.0};
  cairo_set_dash(cr, dashes, 2, 0);
  set_colour(cr, colour, alpha8(alpha));
  cairo_stroke(cr);
}

void draw_line(Pixmap& pixmap, float x0, float y0, float x1, float y1, std::uint32_t colour, float alpha, float width) {
  if (!finite({x0, y0, x1, y1, width}) || width <= 0) return;
  touch_box(pixmap, x0, y0, x1, y1, width / 2.0);
  CairoTarget target(pixmap);
  cairo_t* cr = target.get();
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  stroke_style(cr, width, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
  set_colour(cr, colour, alpha8(alpha));
  cairo_stroke(cr);
}

void draw_polyline(Pixmap& pixmap, const std::vector<std::pair<float, float>>& points, bool closed, bool filled,
                   std::uint32_t rgba, float width) {
  if (points.size() < 2) return;
  double left = points[0].first, top = points[0].second, right = left, bottom = top;
  for (const auto& [px, py] : points) {
    if (!finite({px, py})) return;
    left = std::min<double>(left, px);
    top = std::min<double>(top, py);
    right = std::max<double>(right, px);
    bottom = std::max<double>(bottom, py);
  }
  // Round joins and caps reach half the line's width.
  const double stroke = std::isfinite(width) ? std::max(width, 0.1f) : 0.1f;
  touch_box(pixmap, left, top, right, bottom, filled ? 0.0 : stroke / 2.0);
  CairoTarget target(pixmap);
  cairo_t* cr = target.get();
  cairo_move_to(cr, points[0].first, points[0].second);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].first, points[i].second);
  if (closed) cairo_close_path(cr);
  set_colour(cr, rgba & 0xFFFFFF, ((rgba >> 24) & 0xFF) / 255.0);
  if (filled) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  } else {
    stroke_style(cr, std::isfinite(width) ? std::max(width, 0.1f) : 0.1f, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
}

std::uint32_t damage_type_color(std::string_view label) {
  struct Entry {
    std::string_view label;
    std::uint32_t colour;
  };
  static constexpr std::array<Entry, 13> kColours{{
      {"AP", rgb_word(255, 200, 80)},
      {"MAIN", rgb_word(255, 200, 80)},
      {"HE", rgb_word(255, 140, 50)},
      {"DC", rgb_word(160, 200, 160)},
      {"SAP", rgb_word(200, 180, 255)},
      {"SEC", rgb_word(255, 170, 60)},
      {"RAM", rgb_word(200, 100, 100)},
      {"TORP", rgb_word(100, 200, 255)},
      {"FIRE", rgb_word(255, 120, 50)},
      {"BOMB", rgb_word(220, 180, 100)},
      {"FLOOD", rgb_word(80, 160, 255)},
      {"ROCKET", rgb_word(230, 150, 80)},
      {"MISSILE", rgb_word(220, 130, 220)},
  }};
  for (const auto& entry : kColours)
    if (entry.label == label) return entry.colour;
  return rgb_word(180, 180, 180);
}

}  // namespace krev_minimap_renderer
