/*
 * Describes the 3D viewport's GPU setup as plain data: binding layouts, vertex layout, pipelines,
 * sampler and texture. The fixed descriptions are function-local statics, built on first use and
 * returned by reference for the life of the program. The pipelines use the one vertex layout and
 * the same blending, and differ only in label, depth handling and bias.
 */
#include "quillhaven/viewport_3d/descriptors.hpp"

namespace quillhaven::viewport_3d {

const BindGroupLayoutDescriptor& uniform_bgl_descriptor() {
  static const BindGroupLayoutDescriptor descriptor{"viewport_3d_uniform_bgl",
                                                    {{.binding = 0,
                                                      .visibility = kVertexStage | kFragmentStage,
                                                      .kind = BindingKind::UniformBuffer,
                                                      .name = "uniforms"}}};
  return descriptor;
}

const BindGroupLayoutDescriptor& texture_bgl_descriptor() {
  static const BindGroupLayoutDescriptor descriptor{
      "viewport_3d_texture_bgl",
      {
          {.binding = 0,
           .visibility = kFragmentStage,
           .kind = BindingKind::FilterableTexture2d,
           .name = "diffuse_texture"},
          {.binding = 1,
           .visibility = kFragmentStage,
           .kind = BindingKind::FilteringSampler,
           .name = "diffuse_sampler"},
          {.binding = 2,
           .visibility = kFragmentStage,
           .kind = BindingKind::FilterableTexture2d,
           .name = "camo_texture"},
          {.binding = 3, .visibility = kFragmentStage, .kind = BindingKind::UniformBuffer, .name = "camo_params"},
      }};
  return descriptor;
}

const VertexBufferLayout& vertex_buffer_layout() {
  // The stride of 48 bytes is the sum of the attributes: 12 + 12 + 16 + 8. The offsets must match
  // the memory layout of the uploaded vertices, and the locations those the shader reads.
  static const VertexBufferLayout layout{48,
                                         false,
                                         {{0, "position", VertexFormat::Float32x3, 0},
                                          {1, "normal", VertexFormat::Float32x3, 12},
                                          {2, "color", VertexFormat::Float32x4, 24},
                                          {3, "uv", VertexFormat::Float32x2, 40}}};
  return layout;
}

namespace {

RenderPipelineDescriptor pipeline(std::string_view label, bool depth_write, CompareFunction compare, DepthBias bias) {
  RenderPipelineDescriptor descriptor;
  descriptor.label = label;
  descriptor.layout = "viewport_3d_pipeline_layout";
  descriptor.vertex_buffer = vertex_buffer_layout();
  descriptor.depth_stencil.depth_write_enabled = depth_write;
  descriptor.depth_stencil.depth_compare = compare;
  descriptor.depth_stencil.bias = bias;
  // Colour is weighted by its own alpha, but alpha is added with weight one: 0.5 drawn over 0.5
  // gives 0.5 + 0.5 * 0.5 = 0.75.
  descriptor.target.color = {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add};
  descriptor.target.alpha = {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add};
  return descriptor;
}

}  // namespace

const std::array<RenderPipelineDescriptor, 3>& pipeline_descriptors() {
  // The first tests and writes depth. The second tests without writing, so surfaces drawn with it
  // do not hide each other, and its bias shifts the depth that is compared. The third passes at
  // every depth, so it covers what was drawn before.
  static const std::array<RenderPipelineDescriptor, 3> descriptors = {
      pipeline("viewport_3d_pipeline", true, CompareFunction::Less, {}),
      pipeline("viewport_3d_pipeline_no_depth_write", false, CompareFunction::LessEqual, {2, 1.0F, 0.0F}),
      pipeline("viewport_3d_pipeline_overlay", false, CompareFunction::Always, {}),
  };
  return descriptors;
}

const SamplerDescriptor& default_sampler_descriptor() {
  static const SamplerDescriptor descriptor{.label = "viewport_3d_default_sampler"};
  return descriptor;
}

// Returned by value because the label differs per call; the other fields keep their defaults.
TextureDescriptor solid_texture_descriptor(std::string_view label) {
  TextureDescriptor descriptor;
  descriptor.label = label;
  return descriptor;
}

}  // namespace quillhaven::viewport_3d
