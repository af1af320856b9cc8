/*
 * Pins the descriptors that the 3D viewport uses to create its GPU objects, field by field,
 * without needing a device. The pipelines share their layout, shaders, blending and vertex format
 * and differ in label and depth state. The binding, vertex, sampler and texture descriptors are
 * checked in the second test. These values must agree with the shaders and vertex data, so a
 * change here usually needs one there.
 */
#include "quillhaven/viewport_3d/descriptors.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::viewport_3d;

TEST(Viewport3dDescriptors, PipelinesDifferOnlyInTheirDepthState) {
  struct Expected {
    std::string_view label;
    bool write;
    CompareFunction compare;
    DepthBias bias;
  };
  // Rows are matched to pipelines by position, so a new or reordered pipeline needs the same
  // change here. Less rejects a fragment at equal depth, LessEqual accepts it, and Always ignores
  // what the depth buffer holds.
  const Expected expected[] = {
      {"viewport_3d_pipeline", true, CompareFunction::Less, {0, 0.0F, 0.0F}},
      {"viewport_3d_pipeline_no_depth_write", false, CompareFunction::LessEqual, {2, 1.0F, 0.0F}},
      {"viewport_3d_pipeline_overlay", false, CompareFunction::Always, {0, 0.0F, 0.0F}},
  };
  const auto& pipelines = pipeline_descriptors();
  for (std::size_t i = 0; i < pipelines.size(); ++i) {
    const RenderPipelineDescriptor& p = pipelines[i];
    SCOPED_TRACE(p.label);
    EXPECT_EQ(p.label, expected[i].label);
    EXPECT_EQ(p.depth_stencil.depth_write_enabled, expected[i].write);
    EXPECT_EQ(p.depth_stencil.depth_compare, expected[i].compare);
    EXPECT_EQ(p.depth_stencil.bias, expected[i].bias);
    // The common states.
    EXPECT_EQ(p.layout, "viewport_3d_pipeline_layout");
    EXPECT_EQ(p.vertex_entry, "vs_main");
    EXPECT_EQ(p.fragment_entry, "fs_main");
    EXPECT_EQ(p.primitive.front_face, FrontFace::Ccw);
    // Both sides of a triangle are drawn, so the winding above hides nothing.
    EXPECT_EQ(p.primitive.cull_mode, CullMode::None);
    EXPECT_FALSE(p.primitive.unclipped_depth);
    EXPECT_EQ(p.depth_stencil.format, TextureFormat::Depth32Float);
    EXPECT_EQ(p.depth_stencil.stencil_front, StencilFaceState{});
    EXPECT_EQ(p.depth_stencil.stencil_back, StencilFaceState{});
    // Depth32Float has no stencil part; default faces and zero masks keep the stencil test out of
    // use.
    EXPECT_EQ(p.depth_stencil.stencil_read_mask, 0u);
    EXPECT_EQ(p.depth_stencil.stencil_write_mask, 0u);
    // The colour and depth attachments of a pass using these pipelines must have the same sample
    // count.
    EXPECT_EQ(p.multisample.count, 4u);
    EXPECT_EQ(p.multisample.mask, ~std::uint64_t{0});
    EXPECT_FALSE(p.multisample.alpha_to_coverage);
    EXPECT_EQ(p.target.format, TextureFormat::Rgba8UnormSrgb);
    // Colour mixes by source alpha: 0.8 at alpha 0.5 over 0.2 gives 0.5. The alpha channel takes
    // the source in full, so alpha 0.5 over an opaque 1 gives 0.5 + 0.5 = 1 and the image stays
    // opaque.
    EXPECT_EQ(p.target.color, (BlendComponent{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha}));
    EXPECT_EQ(p.target.alpha, (BlendComponent{BlendFactor::One, BlendFactor::OneMinusSrcAlpha}));
    EXPECT_EQ(p.target.write_mask, 0xF);
    // Equals the attribute sizes 12 + 12 + 16 + 8 with no padding; the vertex struct uploaded must
    // match it byte for byte.
    EXPECT_EQ(p.vertex_buffer.stride, 48u);
  }
}

TEST(Viewport3dDescriptors, LayoutsVertexSamplerAndTextures) {
  const auto& uniform = uniform_bgl_descriptor();
  EXPECT_EQ(uniform.label, "viewport_3d_uniform_bgl");
  ASSERT_EQ(uniform.entries.size(), 1u);
  // Both shader stages read this buffer, unlike the texture group, which only the fragment stage
  // sees.
  EXPECT_EQ(uniform.entries[0].visibility, kVertexStage | kFragmentStage);
  EXPECT_EQ(uniform.entries[0].kind, BindingKind::UniformBuffer);

  const auto& texture = texture_bgl_descriptor();
  EXPECT_EQ(texture.label, "viewport_3d_texture_bgl");
  // The position in this array is the binding number, so the order is part of the contract with
  // the shader.
  const BindingKind kinds[] = {BindingKind::FilterableTexture2d, BindingKind::FilteringSampler,
                               BindingKind::FilterableTexture2d, BindingKind::UniformBuffer};
  ASSERT_EQ(texture.entries.size(), 4u);
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(texture.entries[i].binding, i);
    EXPECT_EQ(texture.entries[i].kind, kinds[i]);
    EXPECT_EQ(texture.entries[i].visibility, kFragmentStage);
    EXPECT_FALSE(texture.entries[i].has_dynamic_offset);
    EXPECT_EQ(texture.entries[i].min_binding_size, 0u);
  }

  const auto& vertex = vertex_buffer_layout();
  // Each offset is the end of the attribute before it: 0, then 12, 24 and 40, and the last eight
  // bytes end at the stride of 48.
  const std::pair<std::uint32_t, VertexFormat> attributes[] = {{0, VertexFormat::Float32x3},
                                                               {12, VertexFormat::Float32x3},
                                                               {24, VertexFormat::Float32x4},
                                                               {40, VertexFormat::Float32x2}};
  ASSERT_EQ(vertex.attributes.size(), 4u);
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(vertex.attributes[i].location, i);
    EXPECT_EQ(vertex.attributes[i].offset, attributes[i].first);
    EXPECT_EQ(vertex.attributes[i].format, attributes[i].second);
  }

  const auto& sampler = default_sampler_descriptor();
  EXPECT_EQ(sampler.label, "viewport_3d_default_sampler");
  // Texture coordinates outside 0..1 wrap around on every axis.
  EXPECT_EQ(sampler.address, (std::array{AddressMode::Repeat, AddressMode::Repeat, AddressMode::Repeat}));
  EXPECT_EQ(sampler.min, FilterMode::Linear);
  EXPECT_EQ(sampler.mipmap, FilterMode::Linear);
  EXPECT_EQ(sampler.lod_max, 32.0F);
  // 1 means no anisotropic filtering.
  EXPECT_EQ(sampler.anisotropy, 1);

  // A single texel with one mip level and one sample. The copy usage is what allows its colour to
  // be uploaded after creation.
  const auto solid = solid_texture_descriptor("viewport_3d_no_camo_texture");
  EXPECT_EQ(solid.label, "viewport_3d_no_camo_texture");
  EXPECT_EQ(std::tuple(solid.width, solid.height, solid.depth_or_layers, solid.mip_levels, solid.samples),
            std::tuple(1u, 1u, 1u, 1u, 1u));
  EXPECT_EQ(solid.format, TextureFormat::Rgba8UnormSrgb);
  EXPECT_EQ(solid.usage, kTextureBinding | kCopyDestination);
  EXPECT_EQ(kIdentityCamoUv, (std::array{1.0F, 1.0F, 0.0F, 0.0F}));
}

}  // namespace
