#pragma once
// The 3D viewport's shader: its uniform record and vertex as laid out in GPU memory, its GLSL source,
// and the fragment stage computed on the CPU (the reference the GPU output is checked against).

#include "quillhaven/viewport_3d/vectors.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace quillhaven::viewport_3d {

// Group 0, binding 0 (std140). Matrices map to a clip-space depth of 0 to 1.
struct Uniforms {
  Mat4 mvp = kIdentity;
  Mat4 model_view = kIdentity;
  Vec4 light_dir{};  // xyz: key light direction in view space; w > 0.5: lit
  Vec4 flat_color{};
  Vec4 key_color{};
  Vec4 params{};  // rim strength, rim exponent, specular strength, specular exponent
};
static_assert(sizeof(Uniforms) == 192);

struct Vertex {
  Vec3 position{};
  Vec3 normal{};
  Vec4 color{};
  Vec2 uv{};
};
static_assert(sizeof(Vertex) == 48);

// The GLSL 330 source of one stage ("vs_main" or "fs_main").
enum class Stage : std::uint8_t { Vertex, Fragment };
std::string shader_source(Stage stage);

// What the fragment stage reads for one fragment: the interpolated vertex outputs, which way it faces
// and the two texels as sampled (linear colour, the sRGB textures already decoded).
struct FragmentInput {
  Vec4 color{};
  Vec3 view_normal{};
  Vec3 view_position{};
  bool front_facing = true;
  Vec4 stock{1, 1, 1, 1};
  Vec4 camo{};
};

// The fragment colour, linear, before blending.
Vec4 shade_fragment(const Uniforms& uniforms, const FragmentInput& input);

float srgb_to_linear(float encoded);
float linear_to_srgb(float linear);
// A linear colour channel as stored in an 8-bit sRGB target.
std::uint8_t srgb_byte(float linear);

}  // namespace quillhaven::viewport_3d
