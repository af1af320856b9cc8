#pragma once
// Pure single-precision geometry of the shared annotation shapes, in map coordinates.

#include <vector>

#include "qh_collab_protocol/protocol/annotation.hpp"

namespace qh_collab_protocol::geometry {

using Point = protocol::MapPoint;

// Unit vector of the way an arrow's path arrives at its last point, from at most its last 10 segments;
// (1, 0) when there is no usable direction.
[[nodiscard]] Point arrow_tip_direction(const std::vector<Point>& points);
// A finished stroke or arrow path: simplified, then two passes of corner cutting. Linear in the points.
[[nodiscard]] std::vector<Point> smooth_stroke(std::vector<Point> points);
// Ramer-Douglas-Peucker with an explicit stack; first and last point always kept.
[[nodiscard]] std::vector<Point> simplify_polyline(const std::vector<Point>& points, float tolerance);
// 0 within half the radius of the centre, else the distance to the triangle's nearest edge.
[[nodiscard]] float triangle_distance(Point center, float radius, float rotation, Point point);

}  // namespace qh_collab_protocol::geometry
