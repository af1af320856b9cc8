#pragma once
// What the armor viewer shows of a ship: its visible meshes (hull, turrets and misc parts, tagged with
// a category and a placement, coloured from their albedo textures), and its armor plate by plate,
// coloured by thickness with what a tooltip or a penetration check needs of each triangle.

#include "dovuzeruro/export/meshes.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/ttx/armor_materials.hpp"
#include "dovuzeruro/models/geometry.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <krev_core/error_report.hpp>

namespace dovuzeruro::model_export {

struct PlateInfo {
  std::uint8_t material_id = 0;    // collision material
  std::string_view material_name;  // the built-in table's text, lives as long as the program
  std::string_view zone;           // one of the armor zones
  std::uint32_t layer = 0;
  std::uint32_t triangle_index = 0;  // within its armor model
  float thickness = 0;               // millimetres
  // Every layer's thickness of the material, thinnest layer index first, when it has two or more;
  // otherwise just `thickness`.
  std::vector<float> layer_thicknesses;
  Rgba color{};
  bool hull_plate = false;  // zone Hull, Default or SteeringGear
  // A panel that may lie hidden inside the hull; the armor viewer's "Show Hidden" shows only these.
  bool possibly_hidden = false;
};

// One armor model as a triangle soup: three corners per triangle, in triangle order.
struct InteractiveArmorMesh {
  std::string name;
  std::vector<Vec3> positions;  // z negated
  std::vector<Vec3> normals;    // z negated
  std::vector<std::uint32_t> indices;
  std::vector<Rgba> colors;  // the triangle's thickness colour on each corner
  std::vector<PlateInfo> plates;
  std::optional<MountInfo> mount;
};

// The visible meshes at the model's level of detail: hull parts (no mount), then turrets and misc
// parts (named "{render set} [{part}]", placed by their z-flipped transform), each with its category;
// vertices take the colour of their material's albedo where it loads. The model is left unchanged.
[[nodiscard]] std::expected<std::vector<HullMesh>, krev_core::ErrorReport> build_hull_meshes(const ShipModel& model);

// The armor models of the hull parts, then of every turret (named "{armor} [{turret}]", placed by its
// z-flipped armor transform). Misc parts carry no armor.
[[nodiscard]] std::expected<std::vector<InteractiveArmorMesh>, krev_core::ErrorReport> build_interactive_armor(
    const ShipModel& model);

// The plates of one armor model; a turret's plates look in its own map first. Never fails.
[[nodiscard]] InteractiveArmorMesh build_armor_mesh(const models::ArmorModel& armor, const ArmorThicknessMap* hull_map,
                                                    const ArmorThicknessMap* turret_map);

// Each material's albedo as PNG bytes, by material file path, for the meshes that name one. A material
// whose texture cannot be had is left out (and asked for again by its next mesh). Never fails.
[[nodiscard]] std::map<std::string, std::vector<std::uint8_t>> collect_material_albedos(
    const ShipModel& model, const std::vector<HullMesh>& meshes);

}  // namespace dovuzeruro::model_export
