/*
 * These are plain value types whose member defaults describe a common case, so a descriptor needs
 * to spell out only where it differs. Small states nest into larger ones: a pipeline holds its
 * vertex layout, primitive, depth, multisample and target states, and names its layout by text.
 * The renderer's pipeline, layout, sampler and texture structs each keep such a descriptor next to
 * the OpenGL handle or on its own. Labels and names are string views that own nothing, so the text
 * behind them must outlive each copy of a descriptor.
 */
#pragma once
// The 3D viewport's GPU objects described as data: what each layout, pipeline, sampler and texture is
// made of. The OpenGL objects are built from these values, and tests read them without a GPU.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillhaven::viewport_3d {

// Single bits in an unscoped enum, so they combine by | into a visibility byte: 1 | 2 = 3 is
// visible to both stages.
enum ShaderStage : std::uint8_t { kVertexStage = 1, kFragmentStage = 2 };

enum class BindingKind : std::uint8_t { UniformBuffer, FilterableTexture2d, FilteringSampler };

struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  std::uint8_t visibility = 0;  // ShaderStage bits
  BindingKind kind = BindingKind::UniformBuffer;
  bool has_dynamic_offset = false;
  std::uint64_t min_binding_size = 0;  // 0: none
  bool multisampled = false;
  std::string_view name;  // the shader's name for it
};

struct BindGroupLayoutDescriptor {
  std::string_view label;
  std::vector<BindGroupLayoutEntry> entries;
};

enum class VertexFormat : std::uint8_t { Float32x2, Float32x3, Float32x4 };

struct VertexAttribute {
  std::uint32_t location = 0;
  std::string_view name;
  VertexFormat format = VertexFormat::Float32x3;
  std::uint32_t offset = 0;
};

// The offsets and stride are in bytes and must follow the Vertex struct: with 32-bit floats,
// position is at 0, normal at 12, colour at 24 and UV at 40, which ends at 48.
struct VertexBufferLayout {
  std::uint32_t stride = 0;
  bool per_instance = false;
  std::vector<VertexAttribute> attributes;
};

// The order is not that of OpenGL's constants, where EQUAL comes before LEQUAL, so map each value
// by name rather than adding it to GL_NEVER.
enum class CompareFunction : std::uint8_t { Never, Less, LessEqual, Equal, Greater, NotEqual, GreaterEqual, Always };
enum class StencilOperation : std::uint8_t { Keep };
enum class TextureFormat : std::uint8_t { Rgba8UnormSrgb, Depth32Float };
enum class BlendFactor : std::uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha };
enum class BlendOperation : std::uint8_t { Add };

// With the defaults the test passes for each fragment and leaves the stencil value as it was.
struct StencilFaceState {
  CompareFunction compare = CompareFunction::Always;
  StencilOperation fail_op = StencilOperation::Keep;
  StencilOperation depth_fail_op = StencilOperation::Keep;
  StencilOperation pass_op = StencilOperation::Keep;
  friend bool operator==(const StencilFaceState&, const StencilFaceState&) = default;
};

struct DepthBias {
  std::int32_t constant = 0;
  float slope_scale = 0.0F;
  float clamp = 0.0F;
  friend bool operator==(const DepthBias&, const DepthBias&) = default;
};

// Under the default Less, a fragment at exactly the stored depth is rejected, so coplanar geometry
// drawn later does not show. The format has no stencil bits, which fits the zero masks.
struct DepthStencilState {
  TextureFormat format = TextureFormat::Depth32Float;
  bool depth_write_enabled = true;
  CompareFunction depth_compare = CompareFunction::Less;
  StencilFaceState stencil_front;
  StencilFaceState stencil_back;
  std::uint32_t stencil_read_mask = 0;
  std::uint32_t stencil_write_mask = 0;
  DepthBias bias;
};

enum class PrimitiveTopology : std::uint8_t { TriangleList };
enum class FrontFace : std::uint8_t { Ccw, Cw };
enum class CullMode : std::uint8_t { None, Front, Back };
enum class PolygonMode : std::uint8_t { Fill, Line };

struct PrimitiveState {
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  bool strip_index_format = false;
  FrontFace front_face = FrontFace::Ccw;
  CullMode cull_mode = CullMode::None;
  PolygonMode polygon_mode = PolygonMode::Fill;
  bool unclipped_depth = false;  // depth clipping stays on
  bool conservative = false;
};

// The count has to agree with the 4 samples of the offscreen colour and depth targets; the full
// mask leaves every sample writable.
struct MultisampleState {
  std::uint32_t count = 4;
  std::uint64_t mask = ~std::uint64_t{0};
  bool alpha_to_coverage = false;
};

struct BlendComponent {
  BlendFactor src = BlendFactor::One;
  BlendFactor dst = BlendFactor::Zero;
  BlendOperation operation = BlendOperation::Add;
  friend bool operator==(const BlendComponent&, const BlendComponent&) = default;
};

struct ColorTargetState {
  TextureFormat format = TextureFormat::Rgba8UnormSrgb;
  BlendComponent color;
  BlendComponent alpha;
  std::uint8_t write_mask = 0xF;  // red, green, blue, alpha
};

struct RenderPipelineDescriptor {
  std::string_view label;
  std::string_view layout;
  std::string_view vertex_entry = "vs_main";
  std::string_view fragment_entry = "fs_main";
  VertexBufferLayout vertex_buffer;
  PrimitiveState primitive;
  DepthStencilState depth_stencil;
  MultisampleState multisample;
  ColorTargetState target;
};

enum class AddressMode : std::uint8_t { Repeat, ClampToEdge };
enum class FilterMode : std::uint8_t { Nearest, Linear };

struct SamplerDescriptor {
  std::string_view label;
  std::array<AddressMode, 3> address = {AddressMode::Repeat, AddressMode::Repeat, AddressMode::Repeat};
  FilterMode mag = FilterMode::Linear;
  FilterMode min = FilterMode::Linear;
  FilterMode mipmap = FilterMode::Linear;
  float lod_min = 0.0F;
  // No real limit: a 32-bit texture side allows mip levels 0 to 31 at most.
  float lod_max = 32.0F;
  bool compare = false;
  std::uint16_t anisotropy = 1;
};

// Bits again; the texture default 1 | 2 = 3 allows sampling and uploads but not rendering into it.
enum TextureUsage : std::uint8_t { kTextureBinding = 1, kCopyDestination = 2, kRenderAttachment = 4 };

// The values a texture was created with.
struct TextureDescriptor {
  std::string_view label;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t depth_or_layers = 1;
  std::uint32_t mip_levels = 1;
  std::uint32_t samples = 1;
  std::uint8_t dimension = 2;
  TextureFormat format = TextureFormat::Rgba8UnormSrgb;
  std::uint8_t usage = kTextureBinding | kCopyDestination;
};

// Group 0: the frame's uniforms; group 1: the mesh's textures, sampler and camo transform.
const BindGroupLayoutDescriptor& uniform_bgl_descriptor();
const BindGroupLayoutDescriptor& texture_bgl_descriptor();
// Position, normal, colour and UV in one 48-byte vertex.
const VertexBufferLayout& vertex_buffer_layout();
// The three pipelines: "viewport_3d_pipeline", "..._no_depth_write", "..._overlay".
const std::array<RenderPipelineDescriptor, 3>& pipeline_descriptors();
const SamplerDescriptor& default_sampler_descriptor();
TextureDescriptor solid_texture_descriptor(std::string_view label);

// Two 64-byte matrices and four 16-byte vectors: 128 + 64 = 192. Uniforms in the shading header
// asserts the same size on its own, so change both together.
inline constexpr std::size_t kUniformsSize = 192;
inline constexpr std::size_t kCamoParamsSize = 16;
// Four 4-byte floats, filling kCamoParamsSize exactly.
inline constexpr std::array<float, 4> kIdentityCamoUv = {1.0F, 1.0F, 0.0F, 0.0F};

}  // namespace quillhaven::viewport_3d
