// libFuzzer target: any bytes read as a geometry file, each vertices mapping paired with each indices
// mapping as a render set, give meshes or an error, never a fault; every index names a vertex of its
// mesh, and every attribute list holds one entry per vertex or none.
#include "dovuzeruro/export/meshes.hpp"
#include "dovuzeruro/export/ship.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <span>

using namespace dovuzeruro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto geometry = models::Geometry::parse(std::span(data, size));
  if (!geometry) return 0;
  models::VisualPrototype visual;
  models::Lod lod;
  const std::size_t vertices = std::min<std::size_t>(geometry->vertices_mapping.size(), 8);
  const std::size_t indices = std::min<std::size_t>(geometry->indices_mapping.size(), 8);
  for (std::size_t v = 0; v < vertices; ++v) {
    for (std::size_t i = 0; i < indices; ++i) {
      models::RenderSet set;
      set.name_id = static_cast<std::uint32_t>(visual.render_sets.size());
      set.vertices_mapping_id = geometry->vertices_mapping[v].mapping_id;
      set.indices_mapping_id = geometry->indices_mapping[i].mapping_id;
      visual.render_sets.push_back(set);
      lod.render_set_names.push_back(set.name_id);
    }
  }
  // Every bone moves, so the bone walk reads each vertex's bone index.
  model_export::PitchTransform pitch;
  pitch.bones.resize(256);
  std::iota(pitch.bones.begin(), pitch.bones.end(), std::uint8_t{0});
  pitch.matrix = models::mat4_identity();
  const model_export::PitchTransform* const transforms[] = {nullptr, &pitch};
  for (const auto* bones : transforms) {
    const auto meshes = model_export::extract_render_set_meshes(visual, *geometry, nullptr, nullptr, lod, false, bones);
    if (!meshes) continue;
    for (const auto& mesh : *meshes) {
      const std::size_t count = std::max(std::max(mesh.positions.size(), mesh.normals.size()), mesh.uvs.size());
      const auto fits = [&](std::size_t n) { return n == 0 || n == count; };
      if (!fits(mesh.positions.size()) || !fits(mesh.normals.size()) || !fits(mesh.uvs.size())) std::abort();
      if (count != 0 && std::ranges::any_of(mesh.indices, [&](std::uint32_t k) { return k >= count; })) std::abort();
    }
  }
  return 0;
}
