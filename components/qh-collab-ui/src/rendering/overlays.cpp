#include "qh_collab_ui/rendering/overlays.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qh_collab_ui {
namespace {

constexpr float kRangeStroke = 1.5F;
constexpr int kDashes = 48;
constexpr int kDashPoints = 5;
constexpr float kDashFill = 0.6F;
constexpr float kRangeLabelSize = 10.0F;
constexpr float kRangeLabelGap = 4.0F;

// Closed intervals: labels that only touch still collide.
bool overlaps(const ScreenRect& a, const ScreenRect& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// Left (or top) edge of a label of extent `size` anchored at `at` in the direction whose cosine (sine) is `c`.
float label_edge(float at, float c, float size) {
  if (c < -0.3F) return at - size;
  if (c <= 0.3F) return at - size / 2.0F;
  return at;
}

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

void draw_map_image(const MapTransform& /*t*/, std::optional<TextureRef> /*map_texture*/, ShapeList& /*out*/) {}

void draw_cap_point(const PaintContext& /*ctx*/, const MapTransform& /*t*/, std::int32_t /*space_size*/,
                    const CapPoint& /*point*/, ShapeList& /*out*/) {}

void draw_range_circle(const PaintContext& ctx, ShapeList& out, Point centre, float radius,
                       std::array<std::uint8_t, 3> color, float opacity, bool dashed,
                       std::optional<std::string_view> label, std::vector<ScreenRect>* placed_labels) {
  const Color32 c = Color32::from_rgba_unmultiplied(color[0], color[1], color[2], alpha_from_fraction(opacity));
  if (dashed) {
    constexpr float kStep = 2.0F * std::numbers::pi_v<float> / static_cast<float>(kDashes);
    std::array<Point, kDashPoints> dash{};
    for (int i = 0; i < kDashes; ++i) {
      const float from = static_cast<float>(i) * kStep;
      for (int k = 0; k < kDashPoints; ++k) {
        const float a = from + kDashFill * kStep * static_cast<float>(k) / static_cast<float>(kDashPoints - 1);
        dash[static_cast<std::size_t>(k)] = {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
      }
      out.path(dash, false, Color32::transparent(), kRangeStroke, c);
    }
  } else {
    out.circle_stroke(centre, radius, kRangeStroke, c);
  }
  if (!label) return;
  const FontId font{FontFamily::Game, kRangeLabelSize};
  const Point size = ctx.measure(*label, font);
  const ScreenRect rect = place_range_label(centre, radius, size, placed_labels);
  if (placed_labels != nullptr) placed_labels->push_back(rect);
  out.text(rect.min, *label, font, c);
}

bool draw_pings(std::span<const PingMark> /*pings*/, Clock::time_point /*now*/, const MapTransform& /*t*/,
                ShapeList& /*out*/) {
  return false;
}

void draw_remote_cursors(const PaintContext& /*ctx*/, std::span<const RemoteCursorMark> /*cursors*/,
                         std::uint64_t /*local_user_id*/, Clock::time_point /*now*/, const MapTransform& /*t*/,
                         ShapeList& /*out*/) {}

}  // namespace qh_collab_ui
