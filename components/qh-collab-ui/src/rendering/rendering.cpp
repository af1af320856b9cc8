/*
 * Paints annotations, their selection marks and the preview of the tool in use, and measures them
 * for bounds and pointer distance. Stored annotations and tools are variants, dispatched with
 * std::visit to one lambda per kind. The geometry is built in map units, and corners are converted
 * to screen points only afterwards, so drawing and bounds share the same corner helpers. Distances
 * stay in map units throughout. Stroke widths scale with t.scale but sizes with t.zoomed_scale(),
 * so lines keep their thickness while shapes grow with the zoom.
 */
#include "qh_collab_ui/rendering/rendering.hpp"

#include "qh_collab_protocol/geometry/geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <span>

namespace qh_collab_ui {
namespace {

namespace geo = qh_collab_protocol::geometry;
namespace ak = qh_collab_protocol::protocol::annotation;

constexpr Color32 kFriendlyShip = Color32::opaque(76, 232, 170);
constexpr Color32 kEnemyShip = Color32::opaque(254, 77, 42);
constexpr Color32 kHighlight = Color32::opaque(255, 255, 100);
constexpr Color32 kEraserPreview = Color32::opaque(255, 100, 100);
constexpr Color32 kLabelShadow = Color32::premultiplied(0, 0, 0, 180);
// In map units. annotation_screen_rect uses half of it, 9, as a literal, so the two have to change
// together.
constexpr float kShipSize = 18.0F;
// Far past any real measurement (the map's diagonal on the largest maps has a few hundred ticks): a peer's
// measurement of absurd length must not stall the frame.
constexpr int kMaxTicks = 8192;

// Merges several lambdas into one visitor. Without a generic lambda in the set, a variant
// alternative that lacks a case fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Takes only the three colour channels; the alpha stored in `c` is ignored.
Color32 with_alpha(AnnotationColor c, std::uint8_t alpha) {
  return Color32::from_rgba_unmultiplied(c[0], c[1], c[2], alpha);
}

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point mul(Point a, float k) { return {a.x * k, a.y * k}; }
float length(Point a) { return std::hypot(a.x, a.y); }
// The unit vector, or the vector itself when it has no length.
Point unit_or_self(Point v) {
  const float len = length(v);
  return len == 0.0F ? v : Point{v.x / len, v.y / len};
}

float map_distance(MapPoint a, MapPoint b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Projects q onto the line and clamps the position t to the segment. For a = (0, 0), b = (10, 0)
// and q = (13, 4), t is 1.3, cut to 1, and the distance to b is 5.
float segment_distance(MapPoint q, MapPoint a, MapPoint b) {
  const float dx = b[0] - a[0];
  const float dy = b[1] - a[1];
  const float len2 = dx * dx + dy * dy;
  // A segment this short counts as a point, which also keeps the division below away from zero.
  if (len2 < 0.001F) return map_distance(q, a);
  const float t = std::clamp(((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / len2, 0.0F, 1.0F);
  return std::hypot(q[0] - (a[0] + t * dx), q[1] - (a[1] + t * dy));
}

float polyline_distance(const std::vector<MapPoint>& points, MapPoint q) {
  // Fewer than two points form no segment; the largest float then loses against any real distance.
  if (points.size() < 2) return std::numeric_limits<float>::max();
  float best = std::numeric_limits<float>::max();
  for (std::size_t i = 1; i < points.size(); ++i) best = std::min(best, segment_distance(q, points[i - 1], points[i]));
  return best;
}

// The corners run around the rectangle in order, as a closed path needs; any other order would
// make the outline cross itself. The rotation is in radians about the centre.
std::array<MapPoint, 4> rectangle_corners(MapPoint center, MapPoint half, float rotation) {
  const float c = std::cos(rotation);
  const float s = std::sin(rotation);
  std::array<MapPoint, 4> out{};
  const std::array<MapPoint, 4> offsets{MapPoint{-half[0], -half[1]}, MapPoint{half[0], -half[1]},
                                        MapPoint{half[0], half[1]}, MapPoint{-half[0], half[1]}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [x, y] = offsets[i];
    out[i] = {center[0] + x * c - y * s, center[1] + x * s + y * c};
  }
  return out;
}

std::array<MapPoint, 3> triangle_vertices(MapPoint center, float radius, float rotation) {
  std::array<MapPoint, 3> out{};
  for (std::size_t k = 0; k < 3; ++k) {
    // The vertices are 120 degrees apart. The quarter turn taken off puts the first one at the
    // top, as y grows downwards: radius 10 without rotation gives (0, -10), (8.66, 5) and (-8.66,
    // 5) relative to the centre.
    const float a =
        rotation + static_cast<float>(k) * 2.0F * std::numbers::pi_v<float> / 3.0F - std::numbers::pi_v<float> / 2.0F;
    out[k] = {center[0] + radius * std::cos(a), center[1] + radius * std::sin(a)};
  }
  return out;
}

template <std::size_t N>
std::array<Point, N> on_screen(const MapTransform& t, const std::array<MapPoint, N>& pts) {
  std::array<Point, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = to_screen(t, pts[i]);
  return out;
}

template <std::size_t N>
ScreenRect bounds_of(const std::array<Point, N>& pts) {
  // Starts from the first point rather than from zero, which would pull the origin into the
  // bounds; N therefore has to be at least 1.
  ScreenRect r{pts[0], pts[0]};
  for (const auto& p : pts) {
    r.min = {std::min(r.min.x, p.x), std::min(r.min.y, p.y)};
    r.max = {std::max(r.max.x, p.x), std::max(r.max.y, p.y)};
  }
  return r;
}

// A closed polygon: filled in the colour without outline, or outlined.
void polygon(std::span<const Point> pts, bool filled, Color32 c, float width, ShapeList& out) {
  if (filled) {
    out.path(pts, true, c, 0.0F, Color32::transparent());
  } else {
    out.path(pts, true, Color32::transparent(), width, c);
  }
}

// A point closer than this to the last kept one (screen pixels) is dropped: the painted line then stays within
// this distance of every point drawn through, turns included, while a long stroke across the map paints one
// segment per pixel of its length rather than one per point.
constexpr float kStrokeResolution = 1.0F;

// The first and last points are always kept.
void polyline_segments(std::span<const MapPoint> pts, const MapTransform& t, float width, Color32 c, ShapeList& out) {
  if (pts.size() < 2) return;
  constexpr float kResolution2 = kStrokeResolution * kStrokeResolution;
  Point kept = to_screen(t, pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const Point next = to_screen(t, pts[i]);
    const float dx = next.x - kept.x;
    const float dy = next.y - kept.y;
    // Squared lengths avoid a root per point. `kept` moves only when a segment is painted, so
    // short steps add up: points at 0, 0.4, 0.8 and 1.2 pixels give one segment from 0 to 1.2. The
    // index test exempts the last point.
    if (i + 1 < pts.size() && dx * dx + dy * dy < kResolution2) continue;
    out.segment(kept, next, width, c);
    kept = next;
  }
}

// Shaft and head through `pts` (at least two), or a dot for one point.
void paint_arrow(const std::vector<MapPoint>& pts, Color32 c, float width, const MapTransform& t, ShapeList& out) {
  if (pts.empty()) return;
  if (pts.size() == 1) {
    out.circle_filled(to_screen(t, pts[0]), width * t.scale / 2.0F, c);
    return;
  }
  polyline_segments(pts, t, width * t.scale, c, out);
  const MapPoint d = geo::arrow_tip_direction(pts);
  const MapPoint last = pts.back();
  const Point tip = to_screen(t, last);
  // The base lies 10 map units behind the tip and serves only to turn the map direction into a
  // screen direction; the size of the head does not depend on it.
  const Point base = to_screen(t, {last[0] - 10.0F * d[0], last[1] - 10.0F * d[1]});
  const Point n = unit_or_self(sub(tip, base));
  const Point p{-n.y, n.x};
  // The head is h long and h wide and starts at the last point, so it reaches beyond it. Width 3
  // at a zoomed scale of 1 gives 12 pixels; the minimum of 8 keeps the head visible on thin lines
  // or when zoomed out.
  const float h = std::max(4.0F * width * t.zoomed_scale(), 8.0F);
  const std::array<Point, 3> head{add(tip, mul(n, h)), add(tip, mul(p, h / 2.0F)), sub(tip, mul(p, h / 2.0F))};
  out.path(head, true, c, 0.0F, Color32::transparent());
}

// The result points into the map and is valid only as long as that entry is. Null stands for both
// missing icons and an unknown species, and the callers then paint a disc.
const TextureRef* find_icon(const ShipIconTextures* icons, std::string_view species) {
  if (icons == nullptr) return nullptr;
  const auto it = icons->find(species);
  return it == icons->end() ? nullptr : &it->second;
}

void paint_ship(const PaintContext& ctx, const ak::Ship& ship, const MapTransform& t, const ShipIconTextures* icons,
                ShapeList& out) {
  const Point c = to_screen(t, ship.pos);
  const float size = kShipSize * t.zoomed_scale();
  const Color32 colour = ship.friendly ? kFriendlyShip : kEnemyShip;
  if (const TextureRef* icon = find_icon(icons, ship.species)) {
    ship_icon_mesh(*icon, c, size, ship.yaw, colour, out);
  } else {
    out.circle_filled(c, size / 2.0F, colour);
  }
  if (!ship.config || ship.config->ship_name.empty()) return;
  const std::string_view name = ship.config->ship_name;
  const FontId font{FontFamily::Game, 10.0F * t.zoomed_scale()};
  const Point text = ctx.measure(name, font);
  // Centres the name over the ship, 4 pixels above the top of the icon.
  const Point top_left{c.x - text.x / 2.0F, c.y - size / 2.0F - 4.0F - text.y};
  // The shadow goes first, one pixel down and right, so that the white text covers it.
  out.text(add(top_left, {1, 1}), name, font, kLabelShadow);
  out.text(top_left, name, font, kWhite);
}

// `fmt` has to take exactly one double.
std::string format_number(const char* fmt, double v) {
  std::array<char, 64> buf{};
  // snprintf returns the length the full text would have had, or a negative value on failure. The
  // clamp turns a result of 80 into the 63 characters actually in the buffer, and a failure into
  // an empty string.
  const int n = std::snprintf(buf.data(), buf.size(), fmt, v);
  return std::string(buf.data(), static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(buf.size()) - 1)));
}

}  // namespace

void draw_annotation(const PaintContext& ctx, const Annotation& annotation, const MapTransform& t,
                     const ShipIconTextures* ship_icons, std::optional<float> space_size, ShapeList& out) {
  const float s = t.scale;
  std::visit(
      Overloaded{
          [&](const ak::Ship& a) { paint_ship(ctx, a, t, ship_icons, out); },
          [&](const ak::FreehandStroke& a) { polyline_segments(a.points, t, a.width * s, stored(a.color), out); },
          [&](const ak::Line& a) {
            out.segment(to_screen(t, a.start), to_screen(t, a.end), a.width * s, stored(a.color));
          },
          [&](const ak::Circle& a) {
            const Point c = to_screen(t, a.center);
            const float r = a.radius * t.zoomed_scale();
            // A filled circle is a faint disc that keeps its outline, unlike rectangles and
            // triangles, which `polygon` fills in the stored colour without one.
            if (a.filled) out.circle_filled(c, r, with_alpha(a.color, 38));
            out.circle_stroke(c, r, a.width * s, stored(a.color));
          },
          [&](const ak::Rectangle& a) {
            const auto pts = on_screen(t, rectangle_corners(a.center, a.half_size, a.rotation));
            polygon(pts, a.filled, stored(a.color), a.width * s, out);
          },
          [&](const ak::Triangle& a) {
            const auto pts = on_screen(t, triangle_vertices(a.center, a.radius, a.rotation));
            polygon(pts, a.filled, stored(a.color), a.width * s, out);
          },
          [&](const ak::Arrow& a) { paint_arrow(a.points, stored(a.color), a.width, t, out); },
          [&](const ak::Measurement& a) {
            out.segment(to_screen(t, a.start), to_screen(t, a.end), a.width * s, stored(a.color));
            // Added after the line so that the dots, ticks and labels lie over it.
            draw_measurement_marks(ctx, a.start, a.end, a.color, a.width, t, space_size, out);
          },
      },
      annotation);
}

// Bounds of the bare geometry in screen pixels. Stroke width, arrow heads, ship names and
// measurement labels are not counted, so the painted result can reach beyond them.
ScreenRect annotation_screen_rect(const Annotation& annotation, const MapTransform& t) {
  const auto around = [](Point c, float half) {
    return ScreenRect{{c.x - half, c.y - half}, {c.x + half, c.y + half}};
  };
  const auto spanned = [&](MapPoint a, MapPoint b) { return bounds_of(on_screen(t, std::array{a, b})); };
  const auto of_points = [&](const std::vector<MapPoint>& pts) {
    // With no points there is no first one to start from, so the result is an empty rectangle at
    // the map origin.
    if (pts.empty()) {
      const Point o = to_screen(t, {0, 0});
      return ScreenRect{o, o};
    }
    const Point first = to_screen(t, pts[0]);
    ScreenRect r{first, first};
    for (const auto& m : pts) {
      const Point p = to_screen(t, m);
      r.min = {std::min(r.min.x, p.x), std::min(r.min.y, p.y)};
      r.max = {std::max(r.max.x, p.x), std::max(r.max.y, p.y)};
    }
    return r;
  };
  return std::visit(
      Overloaded{
          [&](const ak::Ship& a) { return around(to_screen(t, a.pos), 9.0F * t.zoomed_scale()); },
          [&](const ak::FreehandStroke& a) { return of_points(a.points); },
          [&](const ak::Line& a) { return spanned(a.start, a.end); },
          [&](const ak::Circle& a) { return around(to_screen(t, a.center), a.radius * t.zoomed_scale()); },
          [&](const ak::Rectangle& a) {
            return bounds_of(on_screen(t, rectangle_corners(a.center, a.half_size, a.rotation)));
          },
          [&](const ak::Triangle& a) {
            return bounds_of(on_screen(t, triangle_vertices(a.center, a.radius, a.rotation)));
          },
          [&](const ak::Arrow& a) { return of_points(a.points); },
          [&](const ak::Measurement& a) { return spanned(a.start, a.end); },
      },
      annotation);
}

// Distance in map units from q to the annotation. Circles and rectangles give 0 anywhere inside,
// filled or not; a ship is measured to its centre, and stroke width is not subtracted.
float annotation_distance(const Annotation& annotation, MapPoint q) {
  return std::visit(
      Overloaded{
          [&](const ak::Ship& a) { return map_distance(a.pos, q); },
          [&](const ak::FreehandStroke& a) { return polyline_distance(a.points, q); },
          [&](const ak::Line& a) { return segment_distance(q, a.start, a.end); },
          [&](const ak::Circle& a) { return std::max(map_distance(q, a.center) - a.radius, 0.0F); },
          [&](const ak::Rectangle& a) {
            const float dx = q[0] - a.center[0];
            const float dy = q[1] - a.center[1];
            const float c = std::cos(a.rotation);
            const float s = std::sin(a.rotation);
            // Turns q back by the rotation into the rectangle's own axes, where the distance is
            // what sticks out beyond each half side. With half sides 10 and 5 and q at (13, 9)
            // from the centre, 3 and 4 stick out and the distance is 5.
            const float x = dx * c + dy * s;
            const float y = -dx * s + dy * c;
            return std::hypot(std::max(std::abs(x) - a.half_size[0], 0.0F),
                              std::max(std::abs(y) - a.half_size[1], 0.0F));
          },
          [&](const ak::Triangle& a) { return geo::triangle_distance(a.center, a.radius, a.rotation, q); },
          [&](const ak::Arrow& a) { return polyline_distance(a.points, q); },
          [&](const ak::Measurement& a) { return segment_distance(q, a.start, a.end); },
      },
      annotation);
}

void draw_annotation_selection(const Annotation& annotation, const MapTransform& t, ShapeList& out) {
  const ScreenRect bounds = annotation_screen_rect(annotation, t);
  const float l = bounds.min.x - 8.0F;
  const float top = bounds.min.y - 8.0F;
  const float r = bounds.max.x + 8.0F;
  const float b = bounds.max.y + 8.0F;
  // An arm takes at most a third of a side, so the two arms along it leave a gap. Even a rectangle
  // without extent is 16 pixels wide after the padding, which gives arms of 5.3 pixels.
  const float arm = std::min({(r - l) / 3.0F, (b - top) / 3.0F, 8.0F});
  constexpr float kBracket = 1.5F;
  out.segment({l, top}, {l + arm, top}, kBracket, kHighlight);
  out.segment({l, top}, {l, top + arm}, kBracket, kHighlight);
  out.segment({r, top}, {r - arm, top}, kBracket, kHighlight);
  out.segment({r, top}, {r, top + arm}, kBracket, kHighlight);
  out.segment({r, b}, {r - arm, b}, kBracket, kHighlight);
  out.segment({r, b}, {r, b - arm}, kBracket, kHighlight);
  out.segment({l, b}, {l + arm, b}, kBracket, kHighlight);
  out.segment({l, b}, {l, b - arm}, kBracket, kHighlight);

  const auto cross = [&](MapPoint centre) {
    const Point c = to_screen(t, centre);
    out.segment({c.x - 5.0F, c.y}, {c.x + 5.0F, c.y}, 1.0F, kHighlight);
    out.segment({c.x, c.y - 5.0F}, {c.x, c.y + 5.0F}, 1.0F, kHighlight);
  };
  const auto handle = [&] {
    const float x = (bounds.min.x + bounds.max.x) / 2.0F;
    // Measured from the unpadded bounds, so the knob sits 17 pixels above the brackets.
    const Point knob{x, bounds.min.y - 25.0F};
    out.segment({x, bounds.min.y}, knob, 1.0F, kHighlight);
    out.circle_filled(knob, 5.0F, kHighlight);
  };
  // The generic lambda at the end takes the kinds without extra marks, which are strokes, lines
  // and arrows. A new annotation kind would land there too, without a compile error.
  std::visit(Overloaded{
                 [&](const ak::Ship&) { handle(); },
                 [&](const ak::Circle& a) { cross(a.center); },
                 [&](const ak::Rectangle& a) {
                   cross(a.center);
                   handle();
                 },
                 [&](const ak::Triangle& a) {
                   cross(a.center);
                   handle();
                 },
                 [&](const ak::Measurement& a) {
                   out.circle_stroke(to_screen(t, a.start), 6.0F, 1.5F, kHighlight);
                   out.circle_stroke(to_screen(t, a.end), 6.0F, 1.5F, kHighlight);
                 },
                 [](const auto&) {},
             },
             annotation);
}

// Shows what the tool would place at the pointer. A tool with a start point paints only its ring
// until that point is set; after that the unfinished shape appears at alpha 128.
void draw_tool_preview(const PaintContext& ctx, const AnnotationTool& tool, MapPoint pointer, AnnotationColor color,
                       float stroke_width, const MapTransform& t, const ShipIconTextures* ship_icons,
                       std::optional<float> space_size, ShapeList& out) {
  const Point p = to_screen(t, pointer);
  const float s = t.scale;
  const float w = stroke_width * s;
  const Color32 full = stored(color);
  const Color32 h128 = with_alpha(color, 128);
  // The ring has the diameter of the stroke but is never smaller than 3 pixels in radius, so a
  // thin stroke still shows where it will begin.
  const auto ring = [&] { out.circle_stroke(p, std::max(w / 2.0F, 3.0F), 1.0F, full); };
  // Circle and rectangle previews: filled or outlined in the half-transparent colour.
  const auto shape = [&](std::span<const Point> pts, bool filled) { polygon(pts, filled, h128, w, out); };
  std::visit(Overloaded{
                 [](const tool::Select&) {},
                 [&](const tool::PlaceShip& a) {
                   const float size = kShipSize * t.zoomed_scale();
                   const Color32 c = a.friendly ? Color32::from_rgba_unmultiplied(76, 232, 170, 128)
                                                : Color32::from_rgba_unmultiplied(254, 77, 42, 128);
                   if (const TextureRef* icon = find_icon(ship_icons, a.species)) {
                     ship_icon_mesh(*icon, p, size, a.yaw, c, out);
                   } else {
                     out.circle_filled(p, size / 2.0F, c);
                   }
                 },
                 [&](const tool::Freehand& a) {
                   // Uses the full colour, unlike the other unfinished shapes; the ring is painted
                   // over it.
                   if (a.points) polyline_segments(*a.points, t, w, full, out);
                   ring();
                 },
                 [&](const tool::Eraser&) { out.circle_stroke(p, 15.0F * t.zoomed_scale(), 1.5F, kEraserPreview); },
                 [&](const tool::Line& a) {
                   ring();
                   if (a.start) out.segment(to_screen(t, *a.start), p, w, h128);
                 },
                 [&](const tool::Measurement& a) {
                   ring();
                   if (!a.start) return;
                   out.segment(to_screen(t, *a.start), p, w, h128);
                   draw_measurement_marks(ctx, *a.start, pointer, {h128.r, h128.g, h128.b, h128.a}, stroke_width, t,
                                          space_size, out);
                 },
                 [&](const tool::Circle& a) {
                   ring();
                   if (!a.start) return;
                   const float r = map_distance(pointer, *a.start) * t.zoomed_scale();
                   const Point c = to_screen(t, *a.start);
                   if (a.filled) {
                     out.circle_filled(c, r, h128);
                   } else {
                     out.circle_stroke(c, r, w, h128);
                   }
                 },
                 [&](const tool::Rectangle& a) {
                   ring();
                   if (!a.start) return;
                   // Sorts the two corners so that a drag in any direction gives the same
                   // rectangle, with its points in order around it.
                   const float x0 = std::min((*a.start)[0], pointer[0]);
                   const float x1 = std::max((*a.start)[0], pointer[0]);
                   const float y0 = std::min((*a.start)[1], pointer[1]);
                   const float y1 = std::max((*a.start)[1], pointer[1]);
                   const auto pts =
                       on_screen(t, std::array{MapPoint{x0, y0}, MapPoint{x1, y0}, MapPoint{x1, y1}, MapPoint{x0, y1}});
                   shape(pts, a.filled);
                 },
                 [&](const tool::Triangle& a) {
                   ring();
                   if (!a.start) return;
                   // The start is the centre and the pointer's distance the radius. The rotation
                   // stays 0, so moving around the centre does not turn the triangle.
                   const auto pts = on_screen(t, triangle_vertices(*a.start, map_distance(pointer, *a.start), 0.0F));
                   shape(pts, a.filled);
                 },
                 [&](const tool::Arrow& a) {
                   if (a.points && !a.points->empty()) {
                     // A copy, so that the pointer's position is painted but not added to the
                     // tool's points. With at least one point already there, paint_arrow gets two
                     // or more and draws a shaft rather than a dot.
                     std::vector<MapPoint> pts = *a.points;
                     pts.push_back(pointer);
                     paint_arrow(pts, h128, stroke_width, t, out);
                   }
                   ring();
                 },
             },
             tool);
}

void draw_measurement_marks(const PaintContext& ctx, MapPoint start, MapPoint end, AnnotationColor color, float width,
                            const MapTransform& t, std::optional<float> space_size, ShapeList& out) {
  const float len = map_distance(start, end);
  // Rejects a NaN length as well, and keeps the later division by `len` away from zero.
  if (!(len >= 0.1F)) return;
  const float zs = t.zoomed_scale();
  const float s = t.scale;
  const float f = std::max(3.5F * zs, 9.0F);
  const FontId font{FontFamily::Proportional, f};
  const float outline_width = std::min(std::max(0.1F * f, 1.0F), 3.0F);
  const float gap = std::max(0.4F * f, 4.0F);
  // Weighted brightness picks an outline that contrasts with the text: yellow (255, 255, 0) comes
  // to about 226 and gets black, blue (0, 0, 255) to about 29 and gets white.
  const float luminance = 0.299F * color[0] + 0.587F * color[1] + 0.114F * color[2];
  const Color32 outline = luminance > 128.0F ? Color32::from_rgba_unmultiplied(0, 0, 0, 200)
                                             : Color32::from_rgba_unmultiplied(255, 255, 255, 200);
  const Color32 tick_colour = with_alpha(color, 200);
  const Color32 full = stored(color);

  const Point a = to_screen(t, start);
  const Point b = to_screen(t, end);
  const float dot = std::max(1.2F * width * s, 3.0F);
  out.circle_filled(a, dot, full);
  out.circle_filled(b, dot, full);
  const Point n = unit_or_self(sub(b, a));
  // A quarter turn of the line's direction; ticks extend along it both ways and labels are moved
  // along it.
  const Point p{-n.y, n.x};
  // Half the text size, the longest tick half and a gap, so that centred labels stand clear of the
  // ticks.
  const float offset = f / 2.0F + 6.0F * zs + gap;

  // The distance label starts at its anchor on the `p` side; where that side runs back over the end dot (a
  // line drawn downwards or to the left), the label moves on along `p` until the dot is clear of it.
  const auto end_label = [&](Point anchor, const std::string& label) {
    const Point size = ctx.measure(label, font);
    Point top_left{anchor.x, anchor.y - size.y / 2.0F};
    const float clearance = dot + outline_width + gap / 2.0F;
    float nearest = std::numeric_limits<float>::infinity();
    for (const Point corner : {top_left, Point{top_left.x + size.x, top_left.y}, Point{top_left.x, top_left.y + size.y},
                               Point{top_left.x + size.x, top_left.y + size.y}}) {
      // The signed distance of a corner from the end point along `p`; the smallest shows how far
      // the label reaches back towards the dot.
      nearest = std::min(nearest, (corner.x - b.x) * p.x + (corner.y - b.y) * p.y);
    }
    // As `p` has unit length, moving by the shortfall is just enough: with a clearance of 6 and a
    // nearest corner at -10, the label moves 16 pixels.
    if (nearest < clearance) top_left = add(top_left, mul(p, clearance - nearest));
    draw_outlined_text(ctx, top_left, TextAnchor::LeftTop, label, font, full, outline, outline_width, out);
  };

  // Without a map size there is no scale for kilometres. The number is then the length in map
  // units, so zooming does not change it, and no ticks are drawn.
  if (!space_size) {
    end_label(add(b, mul(p, f / 2.0F + gap + 6.0F)), format_number("%.0f px", static_cast<double>(len)));
    return;
  }
  // One world unit is 30 metres; a tick every half kilometre.
  const float size = *space_size;
  const float km = len / 768.0F * size * 30.0F / 1000.0F;
  // 16.666666 world units are 500 metres. On a map of size 1000 the step is 12.8 map units, so a
  // line of 100 units reads 3.9 km and carries seven ticks.
  const float step = 16.666666F / size * 768.0F;
  // A negative size fails this test. Size 0 makes the step infinite, and the loop then ends before
  // its first tick.
  if (step > 0.0F) {
    const MapPoint dir{(end[0] - start[0]) / len, (end[1] - start[1]) / len};
    const float tick_width = std::max(0.6F * width * s, 1.0F);
    for (int k = 1; k <= kMaxTicks && static_cast<float>(k) * step < len; ++k) {
      // Computed from k each time rather than summed up, so rounding errors do not build up along
      // a long line.
      const float along = static_cast<float>(k) * step;
      const Point q = to_screen(t, {start[0] + dir[0] * along, start[1] + dir[1] * along});
      // Full kilometres fall on even k and get the longer tick. Every fourth tick, 2 km apart, is
      // also labelled, so k = 4 reads "2".
      const float half = (k % 2 == 1 ? 3.0F : 6.0F) * zs;
      out.segment(add(q, mul(p, half)), sub(q, mul(p, half)), tick_width, tick_colour);
      if (k % 4 == 0) {
        draw_outlined_text(ctx, add(q, mul(p, offset)), TextAnchor::CenterCenter, format_number("%.0f", k * 0.5), font,
                           tick_colour, outline, outline_width, out);
      }
    }
  }
  end_label(add(add(b, mul(n, 6.0F)), mul(p, offset)), format_number("%.1f km", static_cast<double>(km)));
}

void draw_outlined_text(const PaintContext& ctx, Point pos, TextAnchor anchor, std::string_view text, FontId font,
                        Color32 color, Color32 outline, float outline_width, ShapeList& out) {
  const Point size = ctx.measure(text, font);
  Point top_left = pos;
  // Turns the anchor into the top left corner, which is where `text` is placed.
  switch (anchor) {
    case TextAnchor::LeftTop: break;
    case TextAnchor::LeftCenter: top_left.y -= size.y / 2.0F; break;
    case TextAnchor::CenterCenter: top_left = {pos.x - size.x / 2.0F, pos.y - size.y / 2.0F}; break;
    case TextAnchor::CenterTop: top_left.x -= size.x / 2.0F; break;
  }
  const float o = outline_width;
  const std::array<Point, 8> offsets{Point{-o, 0},  Point{o, 0},  Point{0, -o}, Point{0, o},
                                     Point{-o, -o}, Point{o, -o}, Point{-o, o}, Point{o, o}};
  // The outline is the same text painted in eight directions around the position; the coloured
  // text has to come last to cover their overlap.
  for (const auto& d : offsets) out.text(add(top_left, d), text, font, outline);
  out.text(top_left, text, font, color);
}

void ship_icon_mesh(TextureRef texture, Point centre, float size, float yaw, Color32 tint, ShapeList& out) {
  const float half = size / 2.0F;
  const float s = std::sin(yaw);
  const float c = std::cos(yaw);
  // At a yaw of 0 this maps (x, y) to (-y, x), so the top of the texture faces right on screen. At
  // a quarter turn the texture stands upright, which makes growing yaw turn the icon
  // counterclockwise.
  const auto place = [&](float x, float y) { return Point{centre.x + x * s - y * c, centre.y + x * c + y * s}; };
  const std::array<MeshVertex, 4> v{
      MeshVertex{place(-half, -half), {0, 0}, tint}, MeshVertex{place(half, -half), {1, 0}, tint},
      MeshVertex{place(half, half), {1, 1}, tint}, MeshVertex{place(-half, half), {0, 1}, tint}};
  // Two triangles sharing the diagonal from vertex 0 to vertex 2; the indices rely on the corners
  // being listed around the square.
  static constexpr std::array<std::uint32_t, 6> kTriangles{0, 1, 2, 0, 2, 3};
  out.mesh(texture, v, kTriangles);
}

// Takes the points by value, so a caller that moves its vector in avoids a copy.
std::vector<MapPoint> smoothed_stroke(std::vector<MapPoint> points) { return geo::smooth_stroke(std::move(points)); }

}  // namespace qh_collab_ui
