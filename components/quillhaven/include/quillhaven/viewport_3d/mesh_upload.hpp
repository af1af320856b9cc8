#pragma once
// Meshes that arrive as separate attribute lists (a ship's hull meshes and armor plates) turned into the
// pipelines' vertices and put into a vertex buffer.

#include "quillhaven/viewport_3d/renderer.hpp"
#include "quillhaven/viewport_3d/shading.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace quillhaven::viewport_3d {

struct MeshAttributesView {
  std::span<const Vec3> positions;
  std::span<const Vec3> normals;           // one per position; a vertex past the list takes its face's normal
  std::span<const Vec2> uvs;               // one per position; a vertex past the list takes (0, 0)
  std::span<const Vec4> colors;            // one per position; a vertex past the list takes the fallback colour
  std::span<const std::uint32_t> indices;  // three per triangle
};

// One vertex per triangle corner, in triangle order, as the pipelines draw arrays. A triangle naming a
// vertex past the positions is left out, and so is an incomplete last one.
[[nodiscard]] std::vector<Vertex> triangle_vertices(const MeshAttributesView& mesh, const Vec4& fallback_color);

// Vertices on the GPU with the vertex array that reads them.
struct GpuMesh {
  SharedGl vertex_buffer;
  SharedGl vertex_array;
  std::uint32_t vertex_count = 0;
  // Draws the triangles with whatever pipeline, groups and uniforms are bound.
  void draw() const;
};

// Needs the GPU context current; an empty list gives a mesh that draws nothing.
[[nodiscard]] GpuMesh upload_mesh(std::span<const Vertex> vertices);

}  // namespace quillhaven::viewport_3d
