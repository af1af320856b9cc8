#include "quillhaven/viewport_3d/mesh_upload.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace quillhaven::viewport_3d;

const std::vector<Vec3> kPositions = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
constexpr Vec4 kFallback = {0.5F, 0.25F, 0.125F, 1.0F};

TEST(MeshUpload, CornersFollowTheIndicesWithTheirOwnAttributes) {
  const std::vector<Vec3> normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
  const std::vector<Vec2> uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const std::vector<Vec4> colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5F}};
  const std::vector<std::uint32_t> indices = {3, 1, 0, 2, 2, 1};
  const auto out = triangle_vertices({kPositions, normals, uvs, colors, indices}, kFallback);
  ASSERT_EQ(out.size(), 6u);
  for (std::size_t k = 0; k < out.size(); ++k) {
    const std::uint32_t i = indices[k];
    EXPECT_EQ(out[k].position, kPositions[i]) << k;
    EXPECT_EQ(out[k].normal, normals[i]) << k;
    EXPECT_EQ(out[k].uv, uvs[i]) << k;
    EXPECT_EQ(out[k].color, colors[i]) << k;
  }
}

// Index lists from game files are not trusted: a triangle that names a missing vertex is dropped
// whole, and the triangles around it stay.
TEST(MeshUpload, TrianglesOutsideThePositionsAreLeftOut) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> indices;
    std::vector<Vec3> expected;  // positions of the corners kept
  };
  const Case cases[] = {
      {"one past the end", {0, 1, 4, 0, 1, 2}, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}},
      {"far past the end", {0xFFFFFFFFu, 0, 1, 1, 2, 3}, {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
      {"incomplete last triangle", {0, 1, 2, 3, 0}, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}},
      {"no indices", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = triangle_vertices({kPositions, {}, {}, {}, c.indices}, kFallback);
    std::vector<Vec3> got;
    for (const Vertex& v : out) got.push_back(v.position);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(MeshUpload, MissingAttributesTakeTheFaceNormalAndTheFallbacks) {
  // Two vertices have attributes, the others do not.
  const std::vector<Vec3> normals = {{0, 0, 1}, {0, 0, 1}};
  const std::vector<Vec2> uvs = {{0.25F, 0.75F}};
  const std::vector<Vec4> colors = {{1, 0, 0, 1}};
  const std::vector<std::uint32_t> indices = {0, 1, 3, 1, 1, 1};
  const auto out = triangle_vertices({kPositions, normals, uvs, colors, indices}, kFallback);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].uv, (Vec2{0.25F, 0.75F}));
  EXPECT_EQ(out[0].color, (Vec4{1, 0, 0, 1}));
  EXPECT_EQ(out[1].uv, (Vec2{0, 0}));
  EXPECT_EQ(out[1].color, kFallback);
  // Corner 3 has no normal: the face (0,0,0) (2,0,0) (0,0,2) faces -y.
  EXPECT_EQ(out[2].normal, (Vec3{0, -1, 0}));
  EXPECT_EQ(out[2].color, kFallback);
  EXPECT_EQ(out[3].normal, (Vec3{0, 0, 1}));
  // Without normals, the degenerate triangle (1, 1, 1) still gets one the shader can normalise.
  const auto degenerate = triangle_vertices({kPositions, {}, {}, {}, indices}, kFallback);
  EXPECT_EQ(degenerate[3].normal, (Vec3{0, 1, 0}));
}

}  // namespace
