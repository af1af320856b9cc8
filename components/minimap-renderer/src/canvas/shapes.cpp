#include "krev_minimap_renderer/canvas/shapes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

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
  auto source = premultiply_image(image);
  if (!source) return;
  CairoTarget target(pixmap);
  cairo_translate(target.get(), x, y);
  paint_source(target.get(), *source, CAIRO_FILTER_NEAREST, 1.0);
}

void draw_image_scaled(Pixmap& pixmap, const RgbaImage& image, float cx, float cy, float factor) {
  if (!usable(image) || !finite({cx, cy, factor}) || factor <= 0) return;
  auto source = premultiply_image(image);
  if (!source) return;
  CairoTarget target(pixmap);
  cairo_translate(target.get(), cx - factor * image.width / 2.0f, cy - factor * image.height / 2.0f);
  cairo_scale(target.get(), factor, factor);
  paint_source(target.get(), *source, CAIRO_FILTER_BILINEAR, 1.0);
}

void draw_rotated_icon(Pixmap& pixmap, const RgbaImage& icon, float cx, float cy, float heading,
                       std::optional<std::uint32_t> tint, float opacity, float factor) {
  if (!usable(icon) || !finite({cx, cy, heading, opacity, factor}) || factor <= 0) return;
  Pixmap source = icon_pixmap(icon, tint);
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
  Pixmap source = icon_pixmap(icon, tint);
  const double factor = static_cast<double>(size) / std::max(icon.width, icon.height);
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
  const int qx = static_cast<int>(std::floor(cx * kSteps + 0.5f)), qy = static_cast<int>(std::floor(cy * kSteps + 0.5f));
  const int fx = ((qx % kSteps) + kSteps) % kSteps, fy = ((qy % kSteps) + kSteps) % kSteps;
  const DiscMask& mask = masks.get(radius, fx, fy);
  const int left = (qx - fx) / kSteps - masks.margin(), top = (qy - fy) / kSteps - masks.margin();
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(left + mask.side, width), y1 = std::min(top + mask.side, height);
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
    circle_path(cr, disc.x, disc.y, radius);
    set_colour(cr, disc.colour, alpha8(alpha));
    cairo_fill(cr);
  }
}

void stroke_circle(Pixmap& pixmap, float cx, float cy, float radius, std::uint32_t colour, float alpha, float width) {
  if (!finite({cx, cy, radius, width}) || radius <= 0 || width <= 0) return;
  CairoTarget target(pixmap);
  circle_path(target.get(), cx, cy, radius);
  stroke_style(target.get(), width, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
  set_colour(target.get(), colour, alpha8(alpha));
  cairo_stroke(target.get());
}

void draw_dashed_circle(Pixmap& pixmap, float cx, float cy, float radius, std::uint32_t colour, float alpha) {
  if (!finite({cx, cy, radius}) || radius <= 0) return;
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
  for (const auto& [px, py] : points)
    if (!finite({px, py})) return;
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
      {"AP", rgb_word(255, 200, 80)},    {"MAIN", rgb_word(255, 200, 80)},    {"HE", rgb_word(255, 140, 50)},
      {"DC", rgb_word(160, 200, 160)},   {"SAP", rgb_word(200, 180, 255)},    {"SEC", rgb_word(255, 170, 60)},
      {"RAM", rgb_word(200, 100, 100)},  {"TORP", rgb_word(100, 200, 255)},   {"FIRE", rgb_word(255, 120, 50)},
      {"BOMB", rgb_word(220, 180, 100)}, {"FLOOD", rgb_word(80, 160, 255)},   {"ROCKET", rgb_word(230, 150, 80)},
      {"MISSILE", rgb_word(220, 130, 220)},
  }};
  for (const auto& entry : kColours)
    if (entry.label == label) return entry.colour;
  return rgb_word(180, 180, 180);
}

}  // namespace krev_minimap_renderer
