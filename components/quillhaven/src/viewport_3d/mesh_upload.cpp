/*
 * Turns an indexed mesh into a flat list of triangle corners, uploads it to OpenGL and draws it
 * without an index buffer. Corners are repeated rather than shared, so each triangle can carry its
 * own flat normal where the mesh has none. Uploading and drawing need a current context.
 */
#include "quillhaven/viewport_3d/mesh_upload.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <cmath>

namespace quillhaven::viewport_3d {

namespace {

Vec3 face_normal(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const Vec3 v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  // The direction follows the winding: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0, 0, 1).
  const Vec3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A degenerate triangle still needs a normal the shader can normalise.
  if (!(length > 0.0F) || !std::isfinite(length)) return {0, 1, 0};
  return {n[0] / length, n[1] / length, n[2] / length};
}

}  // namespace

std::vector<Vertex> triangle_vertices(const MeshAttributesView& mesh, const Vec4& fallback_color) {
  std::vector<Vertex> out;
  // One or two leftover indices at the end are ignored.
  const std::size_t triangles = mesh.indices.size() / 3;
  out.reserve(triangles * 3);
  for (std::size_t t = 0; t < triangles; ++t) {
    const std::uint32_t* corner = &mesh.indices[t * 3];
    // One bad index drops the whole triangle, which keeps the output a multiple of three.
    if (corner[0] >= mesh.positions.size() || corner[1] >= mesh.positions.size() ||
        corner[2] >= mesh.positions.size()) {
      continue;
    }
    const Vec3 flat = face_normal(mesh.positions[corner[0]], mesh.positions[corner[1]], mesh.positions[corner[2]]);
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t i = corner[k];
      // Each attribute falls back corner by corner, so its array may be empty or shorter than
      // positions.
      out.push_back({mesh.positions[i], i < mesh.normals.size() ? mesh.normals[i] : flat,
                     i < mesh.colors.size() ? mesh.colors[i] : fallback_color,
                     i < mesh.uvs.size() ? mesh.uvs[i] : Vec2{0, 0}});
    }
  }
  return out;
}

void GpuMesh::draw() const {
  // Checked first because an empty mesh is given no vertex array to bind.
  if (vertex_count == 0) return;
  glBindVertexArray(vertex_array->name);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertex_count));
}

GpuMesh upload_mesh(std::span<const Vertex> vertices) {
  if (vertices.empty()) return {};
  GpuMesh mesh;
  mesh.vertex_buffer = create_vertex_buffer(vertices.data(), vertices.size_bytes());
  mesh.vertex_array = create_vertex_array(*mesh.vertex_buffer);
  mesh.vertex_count = static_cast<std::uint32_t>(vertices.size());
  return mesh;
}

}  // namespace quillhaven::viewport_3d
