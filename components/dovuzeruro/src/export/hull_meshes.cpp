#include "dovuzeruro/export/hull_meshes.hpp"

#include <utility>

namespace dovuzeruro::model_export {
namespace {

namespace ttx = game_params::ttx;

const std::map<std::uint32_t, float>* material_layers(const ArmorThicknessMap* map, std::uint32_t material_id) {
  if (map == nullptr) return nullptr;
  auto it = map->find(material_id);
  return it == map->end() ? nullptr : &it->second;
}

Vec3 z_negated(const Vec3& v) { return {v[0], v[1], -v[2]}; }

}  // namespace

InteractiveArmorMesh build_armor_mesh(const models::ArmorModel& armor, const ArmorThicknessMap* hull_map,
                                      const ArmorThicknessMap* turret_map) {
  InteractiveArmorMesh mesh;
  mesh.name = armor.name;
  const std::size_t corners = 3 * armor.triangles.size();
  mesh.positions.reserve(corners);
  mesh.normals.reserve(corners);
  mesh.indices.reserve(corners);
  mesh.colors.reserve(corners);
  mesh.plates.reserve(armor.triangles.size());
  for (std::size_t k = 0; k < armor.triangles.size(); ++k) {
    const auto& triangle = armor.triangles[k];
    PlateInfo plate;
    plate.material_id = triangle.material_id;
    plate.material_name = ttx::collision_material_name(triangle.material_id);
    plate.zone = ttx::zone_from_material_name(plate.material_name);
    plate.layer = triangle.layer;
    plate.triangle_index = static_cast<std::uint32_t>(k);
    plate.thickness = ttx::plate_thickness(triangle.material_id, triangle.layer, turret_map, hull_map);
    const auto* layers = material_layers(turret_map, triangle.material_id);
    if (layers == nullptr) layers = material_layers(hull_map, triangle.material_id);
    if (layers != nullptr && layers->size() >= 2) {
      plate.layer_thicknesses.reserve(layers->size());
      for (const auto& [layer, millimetres] : *layers) plate.layer_thicknesses.push_back(millimetres);
    } else {
      plate.layer_thicknesses = {plate.thickness};
    }
    plate.color = ttx::thickness_color(plate.thickness);
    plate.hull_plate =
        plate.zone == ttx::kZoneHull || plate.zone == ttx::kZoneDefault || plate.zone == ttx::kZoneSteeringGear;
    for (std::size_t corner = 0; corner < 3; ++corner) {
      mesh.positions.push_back(z_negated(triangle.vertices[corner]));
      mesh.normals.push_back(z_negated(triangle.normals[corner]));
      mesh.indices.push_back(static_cast<std::uint32_t>(3 * k + corner));
      mesh.colors.push_back(plate.color);
    }
    mesh.plates.push_back(std::move(plate));
  }
  return mesh;
}

}  // namespace dovuzeruro::model_export
