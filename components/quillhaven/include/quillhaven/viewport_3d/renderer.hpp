#pragma once
// The 3D viewport's shared GPU objects on OpenGL 3.3: one shader program, the pipelines' fixed states,
// the default sampler, the white fallback and transparent no-camo textures, the identity camo transform
// and the bind group for meshes without textures. Made once, on the GUI thread with the window's
// context current, and shared by reference counting.

#include "quillhaven/viewport_3d/descriptors.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quillhaven::viewport_3d {

// An OpenGL object name, deleted with the last handle (on the GUI thread, where the context lives).
struct GlName {
  enum class Kind : std::uint8_t { Buffer, Texture, Sampler, Program, VertexArray, Framebuffer, Renderbuffer };
  std::uint32_t name = 0;
  Kind kind = Kind::Buffer;
  GlName(std::uint32_t object, Kind object_kind) : name(object), kind(object_kind) {}
  ~GlName();
  GlName(const GlName&) = delete;
  GlName& operator=(const GlName&) = delete;
};
using SharedGl = std::shared_ptr<const GlName>;

// Where the two groups' resources sit in OpenGL: uniform block binding points and texture units.
inline constexpr std::uint32_t kUniformsBindingPoint = 0;
inline constexpr std::uint32_t kCamoParamsBindingPoint = 1;
inline constexpr std::uint32_t kDiffuseTextureUnit = 0;
inline constexpr std::uint32_t kCamoTextureUnit = 1;

// A texture with its default view (in OpenGL the texture itself) and what it was created with.
struct GpuTexture {
  SharedGl texture;
  std::uint32_t view = 0;
  TextureDescriptor created_with;
};

struct RenderPipeline {
  RenderPipelineDescriptor descriptor;
  SharedGl program;
  // Makes the program and every fixed state of the descriptor current.
  void bind() const;
};

struct BindGroupLayout {
  BindGroupLayoutDescriptor descriptor;
};

struct Sampler {
  SamplerDescriptor descriptor;
  SharedGl sampler;
};

// Group 1's resources for one mesh.
struct TextureBindGroup {
  std::string_view label;
  SharedGl diffuse_texture;
  SharedGl sampler;
  SharedGl camo_texture;
  SharedGl camo_params;  // a uniform buffer of 16 bytes
  void bind() const;
};

class Viewport3dRenderer {
 public:
  // Needs the GPU context current. Errors of the shader surface as a failed build with the driver's text.
  [[nodiscard]] static std::shared_ptr<Viewport3dRenderer> create();

  SharedGl identity_camo_uv;
  RenderPipeline pipeline;
  RenderPipeline pipeline_no_depth_write;
  RenderPipeline pipeline_overlay;
  BindGroupLayout uniform_bgl;
  BindGroupLayout texture_bgl;
  Sampler default_sampler;
  TextureBindGroup fallback_texture_bg;
  GpuTexture no_camo_texture;
  // The largest colour and depth target side the GPU takes, asked once.
  std::uint32_t largest_target_size = 1;
};

// A 1 x 1 sRGB texture; the bytes of `rgba`, lowest first, are its red, green, blue and alpha.
[[nodiscard]] GpuTexture create_solid_texture(std::string_view label, std::uint32_t rgba);

// A uniform buffer holding `bytes`.
[[nodiscard]] SharedGl create_uniform_buffer(const void* bytes, std::size_t size);
// Rewrites a uniform buffer's bytes.
void write_uniform_buffer(const GlName& buffer, const void* bytes, std::size_t size);
// A vertex array reading `vertex_buffer` with the pipelines' vertex layout.
[[nodiscard]] SharedGl create_vertex_array(const GlName& vertex_buffer);
[[nodiscard]] SharedGl create_vertex_buffer(const void* bytes, std::size_t size);

// Colour and depth targets of the pipelines' kind (4 samples, sRGB colour, 32-bit float depth), resolved
// into a single-sample texture that ImGui::Image draws (bottom row first: draw it with v flipped).
class OffscreenTarget {
 public:
  [[nodiscard]] static std::unique_ptr<OffscreenTarget> create(int width, int height);
  // New storage of the new size under the same object names, so the texture shown keeps its name.
  [[nodiscard]] bool resize(int width, int height);
  // Binds the targets, clears colour to `clear` (linear) and depth to 1, and remembers the state it changes.
  void begin(const std::array<float, 4>& clear);
  // Resolves into the texture and puts back what begin changed.
  void end();
  std::uint32_t texture() const { return resolved_->name; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The resolved texture's stored bytes (sRGB-encoded RGBA), bottom row first.
  std::vector<std::uint8_t> read_pixels() const;

 private:
  OffscreenTarget() = default;
  int width_ = 0;
  int height_ = 0;
  SharedGl multisampled_fbo_;
  SharedGl colour_;
  SharedGl depth_;
  SharedGl resolve_fbo_;
  SharedGl resolved_;
  std::int32_t saved_framebuffer_ = 0;
  std::array<std::int32_t, 4> saved_viewport_{};
};

// The stored bytes of a texture's first level (RGBA, bottom row first).
std::vector<std::uint8_t> read_texture(const GlName& texture, int width, int height);

}  // namespace quillhaven::viewport_3d
