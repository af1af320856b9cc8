/*
 * Turns each armour group into one flat mesh named after its key, with three vertices of its own
 * for every triangle.
 */
#include "dovuzeruro/mesh_export/mesh_export.hpp"

#include <cstdlib>
#include <limits>
#include <utility>

namespace dovuzeruro::mesh_export {

std::vector<ArmorMesh> build_armor_group_meshes(ArmorGroups groups) {
  std::vector<ArmorMesh> meshes;
  meshes.reserve(groups.size());
  while (!groups.empty()) {
    // Extracting the node hands over its entries, which are freed at the end of each pass, so the
    // input shrinks as the meshes grow.
    auto node = groups.extract(groups.begin());
    const auto& entries = node.mapped();
    // Vertex indices are 32-bit; a group that large cannot come from one ship.
    if (entries.size() > std::numeric_limits<std::uint32_t>::max() / 3) std::abort();
    const std::size_t vertices = entries.size() * 3;
    ArmorMesh mesh;
    mesh.name = "Armor_" + node.key();
    mesh.positions.reserve(vertices);
    mesh.normals.reserve(vertices);
    mesh.indices.reserve(vertices);
    mesh.colors.reserve(vertices);
    for (const auto& entry : entries) {
      for (std::size_t i = 0; i < 3; ++i) {
        mesh.positions.push_back(entry.triangle->vertices[i]);
        mesh.normals.push_back(entry.triangle->normals[i]);
        // The size before the push is the new index, giving 0, 1, 2 and so on without shared
        // vertices.
        mesh.indices.push_back(static_cast<std::uint32_t>(mesh.indices.size()));
        mesh.colors.push_back(entry.color);
      }
    }
    meshes.push_back(std::move(mesh));
  }
  return meshes;
}

}  // namespace dovuzeruro::mesh_export
