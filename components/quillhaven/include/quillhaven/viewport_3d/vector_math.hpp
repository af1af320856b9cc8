#pragma once
// Small vector arithmetic on the viewport's 32-bit float vectors, shared by its meshes, picking and
// camera code.

#include "quillhaven/viewport_3d/vectors.hpp"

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

}  // namespace quillhaven::viewport_3d::vector_math
