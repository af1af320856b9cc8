#pragma once
// The plain vector and matrix types of 3D viewport data: points, normals, colours and matrices as they
// lie in GPU memory (32-bit floats, matrices column-major).

#include <array>

namespace quillhaven::viewport_3d {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;
using Mat4 = std::array<float, 16>;  // column-major

inline constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace quillhaven::viewport_3d
