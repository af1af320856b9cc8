// Map overlays under and around ships: consumable icon rows, labelled range rings, trails and free shapes.

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "draw_support.hpp"
#include "draw_variants.hpp"
#include "krev_minimap_renderer/canvas/shapes.hpp"

namespace krev_minimap_renderer {
namespace {

using namespace draw_support;

// Unit vectors with y pointing down. The diagonals use 0.707 so that they reach as far from the
// centre as the straight ones.
struct Direction {
  float dx, dy;
};
// Above first, then clockwise round the ring.
constexpr std::array<Direction, 8> kLabelDirections{{{0.0f, -1.0f},
                                                     {0.707f, -0.707f},
                                                     {1.0f, 0.0f},
                                                     {0.707f, 0.707f},
                                                     {0.0f, 1.0f},
                                                     {-0.707f, 0.707f},
                                                     {-1.0f, 0.0f},
                                                     {-0.707f, -0.707f}}};

// The comparisons are strict, so rectangles that only share an edge do not collide: one from 10
// with width 20 leaves 30 free. Sums are made in 64 bits because a clamped position plus a width
// can pass the 32-bit limit.
bool overlaps(const LabelRect& r, std::int64_t px, std::int64_t py, std::int64_t tw, std::int64_t th) {
  return r.x<px + tw&& static_cast<std::int64_t>(r.x) + r.width> px &&
         r.y<py + th&& static_cast<std::int64_t>(r.y) + r.height> py;
}

// Offsets the candidate so the label ends at, centres on or starts at the point along one axis.
std::int64_t align(std::int64_t at, float d, std::int64_t extent) {
  // The 0.3 limits lie between the 0 and 0.707 used in the direction table. With the point at 100
  // and an extent of 40, the label starts at 60, 80 or 100.
  if (d < -0.3f) return at - extent;
  if (d <= 0.3f) return at - extent / 2;
  return at;
}

}  // namespace

// Returns the first of eight spots around the ring that hits no placed label; it does not record
// the spot, which is the caller's job. For centre (100, 100), distance 53 and a 40 by 12 label,
// the first try is (80, 35); if that is taken, the next is (137, 51).
LabelRect place_range_label(const std::vector<LabelRect>& placed, std::int32_t cx, std::int32_t cy, float df,
                            std::int32_t tw, std::int32_t th) {
  for (const auto& d : kLabelDirections) {
    const std::int64_t px = align(static_cast<std::int64_t>(to_i32(d.dx * df)) + cx, d.dx, tw);
    const std::int64_t py = align(static_cast<std::int64_t>(to_i32(d.dy * df)) + cy, d.dy, th);
    const bool taken =
        std::any_of(placed.begin(), placed.end(), [&](const LabelRect& r) { return overlaps(r, px, py, tw, th); });
    if (!taken) return {clamp_i32(px), clamp_i32(py), tw, th};
  }
  // With each spot taken, the label goes above the ring after all, the same place as the first
  // try: overlapping text is preferred to a missing label.
  return {clamp_i32(static_cast<std::int64_t>(cx) - tw / 2), clamp_i32(static_cast<std::int64_t>(cy) - to_i32(df) - th),
          tw, th};
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::ConsumableIcons& c) {
  const auto n = static_cast<std::int64_t>(c.icon_keys.size());
  const IconMap& icons = canvas.icons().consumable_icons;
  if (n == 0 || icons.empty()) return;
  const float zoom = canvas.view().zoom;
  // Cell and gap stay at least one pixel, so icons keep separate positions at a tiny zoom.
  const std::int64_t s = to_i32(std::max(std::round(28.0f * zoom), 1.0f));
  const std::int64_t g = to_i32(std::max(std::round(zoom), 1.0f));
  const std::int64_t total = n * s + (n - 1) * g;
  // With a health bar the row sits two minimap pixels lower: a 28 pixel cell centred at 28 starts
  // at 14, just below the bar, which ends at 13.
  const std::int64_t off = round_i32(zoom * (c.has_health_bar ? 28.0f : 26.0f));
  const auto p = map_point(canvas.view(), c.pos);
  // Images are placed by their centre, hence the added half cell. Three icons at zoom 1 take 86
  // pixels, and their centres fall at -29, 0 and +29 from the ship.
  const std::int64_t x0 = round_i32(p.x) + s / 2 - total / 2;
  const std::int64_t y = round_i32(p.y) + off;
  for (std::int64_t i = 0; i < n; ++i) {
    // An unknown key leaves its cell empty and the other icons keep their places.
    if (const RgbaImage* icon = find_icon(icons, c.icon_keys[static_cast<std::size_t>(i)]))
      draw_image_scaled(canvas.map_layer(), *icon, static_cast<float>(x0 + i * (s + g)), static_cast<float>(y), zoom);
  }
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::RangeCircle& c) {
  Pixmap& layer = canvas.map_layer();
  const float zoom = canvas.view().zoom;
  const auto p = map_point(canvas.view(), c.centre);
  const float r = c.radius * zoom;
  if (c.dashed)
    draw_dashed_circle(layer, p.x, p.y, r, c.colour.word(), c.alpha);
  else
    stroke_circle(layer, p.x, p.y, r, c.colour.word(), c.alpha, 1.0f);
  if (!c.label) return;
  const FontSet& fonts = canvas.fonts();
  // A pick is an index into the fallback fonts; without one the primary font stays. The size uses
  // the primary font's scale factor in both cases.
  const auto pick = select_font_for_text(fonts, *c.label);
  TextStyle style{fonts.primary.get(), 11.0f * zoom * fonts.primary_scale_factor};
  if (pick && *pick < fonts.fallbacks.size()) style.font = fonts.fallbacks[*pick].get();
  // Without a usable font the ring, already drawn, stays unlabelled.
  if (!style.font) return;
  const auto size = measure(style, *c.label);
  const auto tw = clamp_i32(size.width), th = clamp_i32(size.height);
  const std::int32_t cx = to_i32(p.x), cy = to_i32(p.y), ri = to_i32(r);
  // Distance from the centre to the label: the radius plus 3 minimap pixels, at least 1 on the
  // layer. Radius 50 at zoom 1 gives 53.
  const float df = static_cast<float>(std::max(round_i32(3.0f * zoom), 1) + static_cast<std::int64_t>(ri));
  const LabelRect spot = place_range_label(canvas.placed_labels(), cx, cy, df, tw, th);
  // Later rings avoid this spot, so the order of the commands decides which label gets the better
  // place.
  canvas.placed_labels().push_back(spot);
  text(layer, style, kBlack, static_cast<std::int64_t>(spot.x) + 1, static_cast<std::int64_t>(spot.y) + 1, *c.label);
  text(layer, style, c.colour.word(), spot.x, spot.y, *c.label);
}

// Gathers the dots and draws them in a single call. The zoom itself is the radius, which makes
// each dot one minimap pixel in radius.
void draw_variant(FrameCanvas& canvas, const DrawCommand::Trail& c) {
  std::vector<Disc> dots;
  dots.reserve(c.points.size());
  for (const auto& point : c.points) {
    const auto p = map_point(canvas.view(), Point{point.x, point.y});
    dots.push_back({p.x, p.y, point.colour.word()});
  }
  fill_circles(canvas.map_layer(), dots, canvas.view().zoom, 1.0f);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::Shape& c) {
  const float zoom = canvas.view().zoom;
  const float w = c.width * zoom;
  // Lines and polygons take the opacity in the top byte; circles below take the same value as a
  // fraction of 255.
  const std::uint32_t rgba = c.colour.rgb.word() | (static_cast<std::uint32_t>(c.colour.a) << 24);
  auto mapped = [&](const std::vector<Point>& points) {
    std::vector<std::pair<float, float>> out;
    out.reserve(points.size());
    for (const auto& point : points) {
      const auto p = map_point(canvas.view(), point);
      out.emplace_back(p.x, p.y);
    }
    return out;
  };
  if (const auto* line = std::get_if<ShapeKind::Polyline>(&c.shape.value)) {
    // The two flags are close and fill: a polyline stays open and unfilled, a polygon is closed
    // and filled on request.
    draw_polyline(canvas.map_layer(), mapped(line->points), false, false, rgba, w);
  } else if (const auto* polygon = std::get_if<ShapeKind::Polygon>(&c.shape.value)) {
    draw_polyline(canvas.map_layer(), mapped(polygon->points), true, polygon->filled, rgba, w);
  } else if (const auto* circle = std::get_if<ShapeKind::Circle>(&c.shape.value)) {
    const auto p = map_point(canvas.view(), circle->centre);
    const float alpha = static_cast<float>(c.colour.a) / 255.0f;
    if (circle->filled)
      fill_circle(canvas.map_layer(), p.x, p.y, circle->radius * zoom, c.colour.rgb.word(), alpha);
    else
      stroke_circle(canvas.map_layer(), p.x, p.y, circle->radius * zoom, c.colour.rgb.word(), alpha, w);
  }
}

}  // namespace krev_minimap_renderer
