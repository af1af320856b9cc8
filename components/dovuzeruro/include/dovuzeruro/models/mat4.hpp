#pragma once
// 4x4 matrices of the game's models: column-major, translation in elements 12 to 14, in the game's
// axes. The meshes handed out have z negated; z_flip turns a matrix into their convention.

#include "dovuzeruro/data/parser_utils.hpp"

#include <array>

namespace dovuzeruro::models {

using Mat4 = data::Mat4;
using Vec3 = std::array<float, 3>;

constexpr Mat4 mat4_identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// a × b: column j of the result is a applied to column j of b.
constexpr Mat4 mat4_mul(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + i] * b[j * 4 + k];
      r[j * 4 + i] = s;
    }
  }
  return r;
}

// Negates m2, m6, m8, m9 and m14: the same transform seen with z negated on both sides.
constexpr Mat4 mat4_z_flip(Mat4 m) {
  for (int k : {2, 6, 8, 9, 14}) m[k] = -m[k];
  return m;
}

// The point p (w = 1) transformed by m.
constexpr Vec3 mat4_transform_point(const Mat4& m, const Vec3& p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// The direction v (w = 0) transformed by m.
constexpr Vec3 mat4_transform_vector(const Mat4& m, const Vec3& v) {
  return {m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
          m[2] * v[0] + m[6] * v[1] + m[10] * v[2]};
}

}  // namespace dovuzeruro::models
