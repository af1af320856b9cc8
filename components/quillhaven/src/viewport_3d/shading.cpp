/*
 * Holds the GLSL text of both shader stages and a CPU version of the fragment stage. shader_source
 * puts a version line and a stage definition before the shared text, and the renderer compiles the
 * result. shade_fragment repeats the fragment main step by step on texture samples that were
 * already read, so a change to the lighting in one has to be made in the other. The sRGB helpers
 * convert between the linear values used for shading and encoded values.
 */
#include "quillhaven/viewport_3d/shading.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::viewport_3d {

namespace {

// Both stages in one text; the stage's entry point is chosen by a definition put after the version line.
constexpr const char* kShader = R"glsl(
layout(std140) uniform Uniforms {
  mat4 mvp;
  mat4 model_view;
  vec4 light_dir;
  vec4 flat_color;
  vec4 key_color;
  vec4 params;
} uniforms;

#ifdef VS_MAIN
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color;
layout(location = 3) in vec2 uv;

out vec4 v_color;
out vec3 v_view_normal;
out vec3 v_view_position;
out vec2 v_uv;

void main() {
  vec4 clip = uniforms.mvp * vec4(position, 1.0);
  // The matrices are made for a depth range of 0 to 1; OpenGL clips depth at -w to w.
  clip.z = clip.z * 2.0 - clip.w;
  gl_Position = clip;
  v_view_normal = (uniforms.model_view * vec4(normal, 0.0)).xyz;
  v_view_position = (uniforms.model_view * vec4(position, 1.0)).xyz;
  v_color = color;
  v_uv = uv;
}
#endif

#ifdef FS_MAIN
uniform sampler2D diffuse_texture;
uniform sampler2D camo_texture;
layout(std140) uniform CamoParams {
  vec4 camo_params;  // xy: camo UV scale, zw: camo UV offset
};

in vec4 v_color;
in vec3 v_view_normal;
in vec3 v_view_position;
in vec2 v_uv;

out vec4 out_color;

void main() {
  vec4 stock = texture(diffuse_texture, v_uv);
  vec4 camo = texture(camo_texture, v_uv * camo_params.xy + camo_params.zw);
  // A camo covers where its alpha is set; alpha always comes from the stock texture.
  vec4 base = vec4(mix(stock.rgb, camo.rgb, camo.a), stock.a) * v_color;
  if (uniforms.light_dir.w <= 0.5) {
    out_color = base;
    return;
  }
  // Drawn double-sided: a back face shades like a front face.
  vec3 n = normalize(v_view_normal);
  if (!gl_FrontFacing) n = -n;
  vec3 v = normalize(-v_view_position);
  vec3 l = normalize(uniforms.light_dir.xyz);
  float half_lambert = dot(n, l) * 0.5 + 0.5;
  vec3 h = normalize(l + v);
  float specular = pow(max(dot(n, h), 0.0), uniforms.params.w) * uniforms.params.z;
  float rim = pow(1.0 - max(dot(n, v), 0.0), uniforms.params.y) * uniforms.params.x;
  // Fading the directional terms with alpha keeps a see-through hull free of a seam between its walls.
  float directional_factor = smoothstep(0.5, 1.0, base.a);
  float directional = (rim + specular) * directional_factor;
  vec3 lighting = uniforms.flat_color.rgb + uniforms.key_color.rgb * half_lambert * directional_factor;
  out_color = vec4(base.rgb * lighting + vec3(directional), base.a);
}
#endif
)glsl";

float dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The vector must not have zero length, since 0 / 0 would put NaN in the result.
Vec3 normalize3(const Vec3& a) {
  const float length = std::sqrt(dot3(a, a));
  return {a[0] / length, a[1] / length, a[2] / length};
}
// The same curve as GLSL's smoothstep: 0 up to edge0, 1 from edge1 on. The edges must differ.
float smoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0F, 1.0F);
  return t * t * (3.0F - 2.0F * t);
}

}  // namespace

// GLSL wants the version line before other code, so kShader has none of its own and the definition
// goes between the two.
std::string shader_source(Stage stage) {
  return std::string("#version 330 core\n#define ") + (stage == Stage::Vertex ? "VS_MAIN" : "FS_MAIN") + "\n" + kShader;
}

Vec4 shade_fragment(const Uniforms& u, const FragmentInput& in) {
  Vec4 base{};
  // The camo's alpha is the mixing weight: stock 0.2 and camo 0.6 at alpha 0.5 give 0.4, which is
  // then multiplied by the vertex colour.
  for (int c = 0; c < 3; ++c) base[c] = (in.stock[c] + (in.camo[c] - in.stock[c]) * in.camo[3]) * in.color[c];
  base[3] = in.stock[3] * in.color[3];
  // The fourth component is a switch of 0 or 1, not part of the direction; without lighting the
  // base colour is the result.
  if (u.light_dir[3] <= 0.5F) return base;
  Vec3 n = normalize3(in.view_normal);
  if (!in.front_facing) n = {-n[0], -n[1], -n[2]};
  // In view space the camera sits at the origin, so the negated position points from the surface
  // to the camera.
  const Vec3 v = normalize3({-in.view_position[0], -in.view_position[1], -in.view_position[2]});
  const Vec3 l = normalize3({u.light_dir[0], u.light_dir[1], u.light_dir[2]});
  // Moves the cosine from -1..1 to 0..1, so a surface side-on to the light still gets 0.5 and only
  // one facing straight away gets 0.
  const float half_lambert = dot3(n, l) * 0.5F + 0.5F;
  const Vec3 h = normalize3({l[0] + v[0], l[1] + v[1], l[2] + v[2]});
  const float specular = std::pow(std::max(dot3(n, h), 0.0F), u.params[3]) * u.params[2];
  const float rim = std::pow(1.0F - std::max(dot3(n, v), 0.0F), u.params[1]) * u.params[0];
  // Alpha up to 0.5 gives 0 and leaves just the flat light; alpha 0.75 gives 0.5.
  const float factor = smoothstep(0.5F, 1.0F, base[3]);
  const float directional = (rim + specular) * factor;
  Vec4 out{};
  for (int c = 0; c < 3; ++c) {
    const float lighting = u.flat_color[c] + u.key_color[c] * half_lambert * factor;
    out[c] = base[c] * lighting + directional;
  }
  out[3] = base[3];
  return out;
}

float srgb_to_linear(float encoded) {
  return encoded <= 0.04045F ? encoded / 12.92F : std::pow((encoded + 0.055F) / 1.055F, 2.4F);
}

float linear_to_srgb(float linear) {
  // Lit colours can exceed 1, and the clamp also keeps negative values out of the formula.
  linear = std::clamp(linear, 0.0F, 1.0F);
  return linear <= 0.0031308F ? linear * 12.92F : 1.055F * std::pow(linear, 1.0F / 2.4F) - 0.055F;
}

// The clamp in linear_to_srgb bounds the product to 0..255, so the rounded value fits a byte;
// linear 0.5 gives 188.
std::uint8_t srgb_byte(float linear) { return static_cast<std::uint8_t>(std::lround(linear_to_srgb(linear) * 255.0F)); }

}  // namespace quillhaven::viewport_3d
