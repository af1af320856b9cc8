#pragma once
// Collision materials of armor triangles: the game's material names by id, the armor zone of a
// name, the thickness of a plate in a ship's armor maps, and the colour scale of thicknesses.

#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/mesh_export/mesh_export.hpp"
#include "dovuzeruro/models/geometry.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dovuzeruro::game_params::ttx {

// Material id to ordered layer index to millimetres, for one hull or one turret.
using ArmorThicknessMap = ArmorMap;

using Rgba = std::array<float, 4>;

// The highest id of the built-in table; a higher id is named "unknown".
inline constexpr std::uint8_t kMaxCollisionMaterialId = 254;

// The armor zones, in the byte order in which zone meshes are sorted.
inline constexpr std::string_view kZoneBow = "Bow";
inline constexpr std::string_view kZoneCasemate = "Casemate";
inline constexpr std::string_view kZoneCitadel = "Citadel";
inline constexpr std::string_view kZoneDefault = "Default";
inline constexpr std::string_view kZoneHull = "Hull";
inline constexpr std::string_view kZoneOther = "Other";
inline constexpr std::string_view kZoneSteeringGear = "SteeringGear";
inline constexpr std::string_view kZoneStern = "Stern";
inline constexpr std::string_view kZoneSuperstructure = "Superstructure";
inline constexpr std::string_view kZoneTorpedoProtection = "TorpedoProtection";
inline constexpr std::string_view kZoneTurret = "Turret";
inline constexpr std::array<std::string_view, 11> kArmorZones = {
    kZoneBow,          kZoneCasemate, kZoneCitadel,        kZoneDefault,           kZoneHull,  kZoneOther,
    kZoneSteeringGear, kZoneStern,    kZoneSuperstructure, kZoneTorpedoProtection, kZoneTurret};

// The game's name of a collision material; 255 is "unknown", reported once per process on stderr.
std::string_view collision_material_name(std::uint8_t id);

// The armor zone of a material name (one of kArmorZones). A name no rule knows is "Other" and is
// reported once per process on stderr. Allocates nothing for a known name.
std::string_view zone_from_material_name(std::string_view name);

// The thickness of a plate in millimetres: the first map's, else the fallback's, else 0. Either map
// may be null. Turret armor passes the turret's map first and the hull's as fallback.
float plate_thickness(std::uint32_t material_id, std::uint32_t layer, const ArmorThicknessMap* first,
                      const ArmorThicknessMap* fallback);

// The colour of a thickness band, alpha 0.8; grey with alpha 0.5 for no thickness.
Rgba armor_thickness_color(float millimetres);

struct ArmorLegendEntry {
  std::string_view name;  // the band's colour name
  Rgba color{};
  float min_mm = 0;
  float max_mm = 0;
  friend bool operator==(const ArmorLegendEntry&, const ArmorLegendEntry&) = default;
};

// The ten thickness bands, thinnest first.
std::vector<ArmorLegendEntry> armor_color_legend();

// One armor mesh per zone, named "Armor_{zone}".
using ArmorZoneMesh = mesh_export::ArmorMesh;

// The triangles of one armor model grouped by zone, coloured by thickness (the turret's map first,
// the hull's as fallback; either may be null), sorted by zone. Positions and normals have z
// negated, the axes of the parts' meshes, so the armor lies on the hull it belongs to.
std::vector<ArmorZoneMesh> group_armor_by_zone(const models::ArmorModel& armor, const ArmorThicknessMap* hull_map,
                                               const ArmorThicknessMap* turret_map);

}  // namespace dovuzeruro::game_params::ttx
