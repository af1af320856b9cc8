#pragma once
// The plate thicknesses of a ship's armor by zone and material: the loader's index of every plate, and
// the ordered table the armor viewer keeps beside the zone list. A plate that a shell path crosses is
// found again in the table by its zone name, material name and thickness key.

#include "krev_core/string_map.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::state::armor_viewer {

// A plate thickness in tenths of a millimetre: `millimetres` times 10 in float arithmetic, rounded half
// away from zero, saturated to the int32 range (NaN gives 0).
std::int32_t thickness_key(float millimetres);

// Zone name -> material name -> the thickness keys of the plates of that zone and material. Names
// match by their bytes only.
using ZoneMaterialThicknesses = krev_core::StringMap<krev_core::StringMap<std::set<std::int32_t>>>;

struct ZoneMaterialsEntry {
  std::string zone;
  std::vector<std::string> materials;
};
// The zones and their materials in the order the table keeps.
using ZoneMaterials = std::vector<ZoneMaterialsEntry>;

struct MaterialThicknesses {
  std::string material;
  std::vector<std::int32_t> thicknesses;  // ascending, no duplicates; empty when the index has none
  bool operator==(const MaterialThicknesses&) const = default;
};

struct ZoneThicknesses {
  std::string zone;
  std::vector<MaterialThicknesses> materials;  // in the zone list's order
  bool operator==(const ZoneThicknesses&) const = default;
};

// One entry per zone of the zone list, in its order.
using ZoneThicknessTable = std::vector<ZoneThicknesses>;

// The thicknesses of one (zone, material) group; an empty list when the index lacks either name.
MaterialThicknesses lookup_material_thicknesses(const ZoneMaterialThicknesses& index, std::string_view zone,
                                                std::string_view material);

// The table for every zone and material of `zones`, in that order; a pair the index lacks gets an empty
// list, so the table always has the zone list's shape.
ZoneThicknessTable collect_zone_thicknesses(const ZoneMaterials& zones, const ZoneMaterialThicknesses& index);

}  // namespace quillhaven::state::armor_viewer
