/*
 * Draws the layers around the annotations: map image, capture points, range circles, pings and
 * remote cursors, each appended to a ShapeList in painting order. World or map positions pass
 * through MapTransform first, while range circles arrive already in screen units. Pings and
 * cursors get their fading from the time passed in, so they hold no state here. Range labels are
 * the exception: circles that share a placed_labels list steer around each other's labels.
 */
#include "qh_collab_ui/rendering/overlays.hpp"

#include "krev_core/utf8.hpp"
#include "qh_collab_ui/rendering/rendering.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace qh_collab_ui {
namespace {

constexpr Color32 kMapBackground = Color32::opaque(30, 40, 60);
constexpr double kPingLifetime = 1.0;  // seconds
constexpr double kCursorSolid = 3.0;   // seconds fully visible
constexpr double kCursorLifetime = 5.0;

struct CapColours {
  Color32 outline;
  Color32 fill;
};

// Teams 0 and 1 have their own colours; other ids, negative ones included, get white. Each fill is
// the outline colour premultiplied by alpha 38 and cut down: 232 * 38 / 255 = 34.6 is stored as
// 34.
const CapColours& cap_colours(std::int64_t team_id) {
  static constexpr std::array<CapColours, 3> kTeams{
      CapColours{Color32::opaque(76, 232, 170), Color32::premultiplied(11, 34, 25, 38)},
      CapColours{Color32::opaque(254, 77, 42), Color32::premultiplied(37, 11, 6, 38)},
      CapColours{kWhite, Color32::premultiplied(38, 38, 38, 38)}};
  if (team_id == 0 || team_id == 1) return kTeams[static_cast<std::size_t>(team_id)];
  return kTeams[2];
}

// The letter's code is 65 + index cut to one byte; a byte past ASCII is written as its UTF-8 character so the
// text stays valid.
std::string cap_letter(std::uint64_t index) {
  std::string letter;
  // Index 0 gives "A" and 25 gives "Z"; 26 already gives "[", as nothing wraps at the end of the
  // alphabet.
  krev_core::append_utf8(letter, static_cast<std::uint8_t>(65U + index % 256U));
  return letter;
}

constexpr float kRangeStroke = 1.5F;
constexpr std::size_t kDashes = 48;
constexpr std::size_t kDashPoints = 5;
constexpr float kDashFill = 0.6F;

// The dashes' points on the unit circle, the same for every range circle: dash i covers the first 60% of
// its 1/48 of the turn.
const std::array<Point, kDashes * kDashPoints>& dash_directions() {
  // Built on the first call and then reused, so drawing a circle costs no sines or cosines.
  static const auto table = [] {
    std::array<Point, kDashes * kDashPoints> out{};
    constexpr float kStep = 2.0F * std::numbers::pi_v<float> / static_cast<float>(kDashes);
    for (std::size_t i = 0; i < kDashes; ++i) {
      for (std::size_t k = 0; k < kDashPoints; ++k) {
        // A step is 7.5 degrees and a dash covers 4.5 of them. Its five points are 1.125 degrees
        // apart, with the last exactly at the end because k is divided by kDashPoints - 1.
        const float a = static_cast<float>(i) * kStep +
                        kDashFill * kStep * static_cast<float>(k) / static_cast<float>(kDashPoints - 1);
        out[i * kDashPoints + k] = {std::cos(a), std::sin(a)};
      }
    }
    return out;
  }();
  return table;
}
constexpr float kRangeLabelSize = 10.0F;
constexpr float kRangeLabelGap = 4.0F;

// Closed intervals: labels that only touch still collide.
bool overlaps(const ScreenRect& a, const ScreenRect& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// Left (or top) edge of a label of extent `size` anchored at `at` in the direction whose cosine (sine) is `c`.
float label_edge(float at, float c, float size) {
  // Left of the circle the label ends at the anchor, near the vertical axis it is centred on it,
  // and to the right it begins there. The same rule applied to the sine places it above, beside or
  // below.
  if (c < -0.3F) return at - size;
  if (c <= 0.3F) return at - size / 2.0F;
  return at;
}

// Puts the label above the circle unless that collides with one in `placed`; then the eight
// directions are tried in order and the first free one wins. If all collide, the place above is
// used despite the overlap.
ScreenRect place_range_label(Point centre, float radius, Point size, const std::vector<ScreenRect>* placed) {
  const Point above{centre.x - size.x / 2.0F, centre.y - radius - kRangeLabelGap - size.y};
  ScreenRect chosen{above, {above.x + size.x, above.y + size.y}};
  if (placed == nullptr || placed->empty()) return chosen;
  // -90, -45, 0, 45, 90, 135, 180, -135 degrees.
  static constexpr std::array<int, 8> kEighths{-2, -1, 0, 1, 2, 3, 4, -3};
  const float reach = radius + kRangeLabelGap;
  for (const int eighth : kEighths) {
    const float angle = static_cast<float>(eighth) * std::numbers::pi_v<float> / 4.0F;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Point min{label_edge(centre.x + reach * c, c, size.x), label_edge(centre.y + reach * s, s, size.y)};
    const ScreenRect candidate{min, {min.x + size.x, min.y + size.y}};
    bool free = true;
    for (const auto& r : *placed) {
      if (overlaps(candidate, r)) {
        free = false;
        break;
      }
    }
    if (free) return candidate;
  }
  return chosen;
}

}  // namespace

std::vector<Point> map_points_to_screen(std::span<const MapPoint> points, const MapTransform& t) {
  std::vector<Point> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(t.map_to_screen({p[0], p[1]}));
  return out;
}

void draw_map_image(const MapTransform& t, std::optional<TextureRef> map_texture, ShapeList& out) {
  const ScreenRect square{t.to_screen({0, 0}), t.to_screen({kMapSize, kMapSize})};
  if (map_texture) {
    out.textured_quad(*map_texture, square, kWhite);
  } else {
    out.rect_filled(square, kMapBackground);
  }
}

void draw_cap_point(const PaintContext& ctx, const MapTransform& t, std::int32_t space_size, const CapPoint& point,
                    ShapeList& out) {
  // A map without a size has no world mapping.
  if (space_size <= 0) return;
  const double size = space_size;
  // Both lines reduce to 384 plus or minus world * 768 / size. A point at world x = size / 2 lands
  // at 768, the right edge, and z = size / 2 lands at 0, the top, because z is subtracted.
  const double map_x = (point.world_x * 760.0 / size + 380.0) * 768.0 / 760.0;
  const double map_y = (380.0 - point.world_z * 760.0 / size) * 768.0 / 760.0;
  const Point centre = t.to_screen({static_cast<float>(map_x), static_cast<float>(map_y)});
  // The radius follows the zoom, whereas the outline and the letter scale with t.scale alone and
  // keep their size while zooming.
  const float radius = static_cast<float>(point.radius * 768.0 / size) * t.zoomed_scale();
  const auto& colours = cap_colours(point.team_id);
  out.circle_filled(centre, radius, colours.fill);
  out.circle_stroke(centre, radius, 1.5F * t.scale, colours.outline);
  const std::string letter = cap_letter(point.index);
  const FontId font{FontFamily::Game, 11.0F * t.scale};
  const Point text = ctx.measure(letter, font);
  out.text({centre.x - text.x / 2.0F, centre.y - text.y / 2.0F}, letter, font, kWhite);
}

void draw_range_circle(const PaintContext& ctx, ShapeList& out, Point centre, float radius,
                       std::array<std::uint8_t, 3> color, float opacity, bool dashed,
                       std::optional<std::string_view> label, std::vector<ScreenRect>* placed_labels) {
  const Color32 c = Color32::from_rgba_unmultiplied(color[0], color[1], color[2], alpha_from_fraction(opacity));
  if (dashed) {
    const auto& unit = dash_directions();
    std::array<Point, kDashPoints> dash{};
    // Advances by a whole dash; each dash is its own open path, which leaves the gaps between them
    // unpainted.
    for (std::size_t i = 0; i < unit.size(); i += kDashPoints) {
      for (std::size_t k = 0; k < kDashPoints; ++k) {
        dash[k] = {centre.x + radius * unit[i + k].x, centre.y + radius * unit[i + k].y};
      }
      out.path(dash, false, Color32::transparent(), kRangeStroke, c);
    }
  } else {
    out.circle_stroke(centre, radius, kRangeStroke, c);
  }
  // Without a label nothing is measured or added to placed_labels.
  if (!label) return;
  const FontId font{FontFamily::Game, kRangeLabelSize};
  const Point size = ctx.measure(*label, font);
  const ScreenRect rect = place_range_label(centre, radius, size, placed_labels);
  // Recorded even when it overlaps, so that later circles avoid this label as well.
  if (placed_labels != nullptr) placed_labels->push_back(rect);
  out.text(rect.min, *label, font, c);
}

// Returns false once the ping has expired and nothing was drawn.
bool draw_ping(MapPoint position, double placed_at, std::array<std::uint8_t, 3> colour, double now,
               const MapTransform& t, ShapeList& out) {
  // A ping stamped later than `now` counts as new instead of getting a negative radius.
  const double age = std::max(now - placed_at, 0.0);
  // Written as a negation so that a NaN age also ends the ping.
  if (!(age < kPingLifetime)) return false;
  // Alpha runs from 200 at the start to 100 after half a second, when the outer ring has grown to
  // 20 map units.
  const auto alpha = saturating_cast<std::uint8_t>(std::clamp((1.0 - age) * 200.0, 0.0, 255.0));
  const Color32 c = Color32::from_rgba_unmultiplied(colour[0], colour[1], colour[2], alpha);
  const Point centre = to_screen(t, position);
  const float r = static_cast<float>(age) * 40.0F * t.zoomed_scale();
  out.circle_stroke(centre, r, 2.0F, c);
  out.circle_stroke(centre, 0.6F * r, 1.5F, c);
  return true;
}

void draw_remote_cursor(const PaintContext& ctx, std::string_view name, Clock::time_point last_update,
                        const std::optional<MapPoint>& pos, std::array<std::uint8_t, 3> color, Clock::time_point now,
                        const MapTransform& t, ShapeList& out) {
  if (!pos) return;
  const double age = std::chrono::duration<double>(now - last_update).count();
  if (age > kCursorLifetime) return;
  // The fade meets the solid phase without a jump: (5 - 3) * 0.5 * 255 is 255 at three seconds,
  // and about half of that remains at four. A last_update ahead of `now` gives a negative age and
  // full opacity.
  const std::uint8_t alpha =
      age <= kCursorSolid ? 255 : saturating_cast<std::uint8_t>(std::clamp((5.0 - age) * 0.5 * 255.0, 0.0, 255.0));
  const Color32 c = Color32::from_rgba_unmultiplied(color[0], color[1], color[2], alpha);
  const Point p = to_screen(t, *pos);
  const std::array<Point, 3> marker{p, Point{p.x, p.y + 15.0F}, Point{p.x + 6.0F, p.y + 11.0F}};
  if (alpha == 0) {
    out.path(marker, true, c, 0.0F, Color32::transparent());
  } else {
    out.path(marker, true, c, 1.0F, Color32::from_rgba_unmultiplied(0, 0, 0, alpha));
  }
  const FontId font{FontFamily::Proportional, 11.0F};
  const Point size = ctx.measure(name, font);
  const Point q{p.x + 8.0F, p.y + 5.0F};
  const Point min{q.x - 2.0F, q.y - 1.0F};
  // The backing extends 2 pixels beyond the name at the sides and 1 above and below. It is added
  // before the text so that the text lies on top.
  out.rect_filled({min, {min.x + size.x + 4.0F, min.y + size.y + 2.0F}},
                  Color32::from_rgba_unmultiplied(0, 0, 0, static_cast<std::uint8_t>(alpha / 2)), 2.0F);
  out.text(q, name, font, c);
}

}  // namespace qh_collab_ui
