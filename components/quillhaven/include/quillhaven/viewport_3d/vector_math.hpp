#pragma once
// Small vector arithmetic on the viewport's 32-bit float vectors, shared by its meshes, picking and
// camera code.

#include "quillhaven/viewport_3d/vectors.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::viewport_3d::vector_math {

inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 scale(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float length(const Vec3& a) { return std::sqrt(dot(a, a)); }
// The unit vector of `a`; a zero vector stays zero.
inline Vec3 normalise(const Vec3& a) {
  const float l = length(a);
  return l > 0 ? scale(a, 1.0F / l) : a;
}
// The squared distance from `p` to the segment from `a` to `b`; a segment of no length is its point.
inline float squared_distance_to_segment(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 ab = sub(b, a);
  const float length2 = dot(ab, ab);
  if (length2 < 1e-12F) {
    const Vec3 d = sub(p, a);
    return dot(d, d);
  }
  const float t = std::clamp(dot(sub(p, a), ab) / length2, 0.0F, 1.0F);
  const Vec3 d = sub(p, add(a, scale(ab, t)));
  return dot(d, d);
}

}  // namespace quillhaven::viewport_3d::vector_math
