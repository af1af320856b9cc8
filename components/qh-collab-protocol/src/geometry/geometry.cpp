/*
 * Computes the shapes of drawn annotations: the direction of an arrow's head, a simplified and
 * rounded stroke, and the distance from a point to a triangle. The functions share no state and
 * leave the caller's data unchanged. A freehand stroke goes through smooth_stroke, which first
 * drops points that add little to the shape and then rounds the corners that remain; the order
 * matters because rounding raw points would keep their jitter and multiply their number.
 */
#include "qh_collab_protocol/geometry/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qh_collab_protocol::geometry {
namespace {

Point sub(Point a, Point b) { return {a[0] - b[0], a[1] - b[1]}; }
float dot(Point a, Point b) { return a[0] * b[0] + a[1] * b[1]; }
float length(Point a) { return std::sqrt(dot(a, a)); }
Point lerp(Point a, Point b, float t) { return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])}; }

// Projects p onto the line and clamps to the segment, so a point beyond an end is measured to that
// end. Callers must rule out a near-zero segment first, since dot(ab, ab) is the divisor.
float distance_to_segment(Point p, Point a, Point b) {
  const Point ab = sub(b, a);
  const float t = std::clamp(dot(sub(p, a), ab) / dot(ab, ab), 0.0F, 1.0F);
  return length(sub(p, lerp(a, b, t)));
}

// One pass of corner cutting: m points become 2m, both ends kept.
std::vector<Point> chaikin(const std::vector<Point>& p) {
  std::vector<Point> out;
  out.reserve(p.size() * 2);
  // The input must not be empty. For (0, 0) and (4, 0) the result is (0, 0), (1, 0), (3, 0), (4,
  // 0).
  out.push_back(p.front());
  for (std::size_t j = 0; j + 1 < p.size(); ++j) {
    out.push_back(lerp(p[j], p[j + 1], 0.25F));
    out.push_back(lerp(p[j], p[j + 1], 0.75F));
  }
  out.push_back(p.back());
  return out;
}

}  // namespace

// Averages the unit directions of up to ten final segments, walking back from the tip, so that a
// small hook at the end does not turn the arrowhead.
Point arrow_tip_direction(const std::vector<Point>& points) {
  const std::size_t n = points.size();
  if (n < 2) return {1, 0};
  Point sum{0, 0};
  float weight = 0;
  float covered = 0;
  for (std::size_t i = 1; i < std::min<std::size_t>(n, 11); ++i) {
    const Point d = sub(points[n - i], points[n - i - 1]);
    const float c = length(d);
    if (c < 0.001F) continue;
    // The segment at the tip weighs 1, the next 1/2, then 1/3. Dividing by c below keeps a long
    // segment from outweighing its rank.
    const float w = 1.0F / static_cast<float>(i);
    sum = {sum[0] + w * d[0] / c, sum[1] + w * d[1] / c};
    weight += w;
    covered += c;
    if (covered >= 30.0F) break;
  }
  if (weight > 0) {
    const Point mean{sum[0] / weight, sum[1] / weight};
    const float len = length(mean);
    if (len > 0.001F) return {mean[0] / len, mean[1] / len};
  }
  // Reached when the last segments are too short or cancel out, as in a stroke that doubles back.
  // The line from first to last point decides, then a fixed direction to the right.
  const Point chord = sub(points.back(), points.front());
  const float len = length(chord);
  if (len > 0.001F) return {chord[0] / len, chord[1] / len};
  return {1, 0};
}

std::vector<Point> simplify_polyline(const std::vector<Point>& points, float tolerance) {
  const std::size_t n = points.size();
  if (n <= 2) return points;
  // Kept points are marked; ranges wait on a stack instead of the call stack, so no input can overflow it.
  std::vector<bool> keep(n, false);
  keep.front() = true;
  keep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, n - 1}};
  while (!ranges.empty()) {
    const auto [lo, hi] = ranges.back();
    ranges.pop_back();
    if (hi - lo < 2) continue;
    const Point first = points[lo];
    const Point last = points[hi];
    const Point chord = sub(last, first);
    // Ends closer than about 0.03, as in a closed loop, give no usable line, so distance is
    // measured from the first point instead of dividing by almost zero.
    const bool degenerate = dot(chord, chord) < 0.001F;
    float best = -1;
    std::size_t best_at = lo + 1;
    for (std::size_t i = lo + 1; i < hi; ++i) {
      const float d = degenerate ? length(sub(points[i], first)) : distance_to_segment(points[i], first, last);
      if (d > best) {
        best = d;
        best_at = i;
      }
    }
    // Keeping the farthest point splits the range there; otherwise everything strictly between its
    // ends is dropped.
    if (best > tolerance) {
      keep[best_at] = true;
      ranges.emplace_back(best_at, hi);
      ranges.emplace_back(lo, best_at);
    }
  }
  std::vector<Point> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i]) out.push_back(points[i]);
  }
  return out;
}

std::vector<Point> smooth_stroke(std::vector<Point> points) {
  if (points.size() <= 2) return points;
  float min_x = INFINITY;
  float min_y = INFINITY;
  float max_x = -INFINITY;
  float max_y = -INFINITY;
  for (const auto& p : points) {
    // fmin and fmax pass over a NaN coordinate.
    min_x = std::fmin(min_x, p[0]);
    max_x = std::fmax(max_x, p[0]);
    min_y = std::fmin(min_y, p[1]);
    max_y = std::fmax(max_y, p[1]);
  }
  const float diagonal = length({max_x - min_x, max_y - min_y});
  // The tolerance grows with the stroke: a diagonal of 100 gives 1.2, while one of 25 or less
  // gives the floor of 0.3.
  const float tolerance = std::fmax(diagonal * 0.012F, 0.3F);
  auto simplified = simplify_polyline(points, tolerance);
  if (simplified.size() <= 2) return simplified;
  auto once = chaikin(simplified);
  if (once.size() <= 2) return once;
  return chaikin(once);
}

float triangle_distance(Point center, float radius, float rotation, Point point) {
  // Half the corner radius is the radius of the circle inscribed in an equilateral triangle, so
  // such a point surely lies inside.
  if (length(sub(point, center)) <= 0.5F * radius) return 0;
  constexpr float kQuarter = 1.5707964F;
  constexpr std::array<float, 3> kTurn = {0.0F, 2.0943952F, 4.1887903F};
  std::array<Point, 3> corner{};
  for (std::size_t k = 0; k < 3; ++k) {
    // The quarter turn puts the first corner at (0, -radius) from the centre when rotation is 0.
    const float theta = rotation + kTurn[k] - kQuarter;
    corner[k] = {center[0] + radius * std::cos(theta), center[1] + radius * std::sin(theta)};
  }
  float best = INFINITY;
  for (std::size_t k = 0; k < 3; ++k) {
    const Point a = corner[k];
    const Point b = corner[(k + 1) % 3];
    const Point ab = sub(b, a);
    const float d = dot(ab, ab) < 0.001F ? length(sub(point, a)) : distance_to_segment(point, a, b);
    best = std::fmin(best, d);
  }
  return best;
}

}  // namespace qh_collab_protocol::geometry
