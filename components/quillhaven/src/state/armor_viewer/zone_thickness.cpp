/*
 * Lists the thicknesses of each zone's materials by looking them up in an index nested by zone and
 * then material. The result follows the order of the input zones and materials, and a pair the
 * index lacks still gets its entry, with no thicknesses.
 */
#include "quillhaven/state/armor_viewer/zone_thickness.hpp"

#include "krev_core/saturating_cast.hpp"

#include <cmath>

namespace quillhaven::state::armor_viewer {

// Gives whole tenths of a millimetre, with halves rounded away from zero: 12.34 mm becomes 123.
std::int32_t thickness_key(float millimetres) {
  // In float, as the loader computes it: 0.25 mm is 2.5 tenths and rounds to 3.
  const float tenths = millimetres * 10.0f;
  return krev_core::saturating_cast<std::int32_t>(std::round(tenths));
}

// An empty index, an unknown zone and an unknown material all give the material's name with an
// empty list.
MaterialThicknesses lookup_material_thicknesses(const ZoneMaterialThicknesses& index, std::string_view zone,
                                                std::string_view material) {
  MaterialThicknesses out{std::string(material), {}};
  if (index.empty()) return out;
  const auto zone_it = index.find(zone);
  if (zone_it == index.end() || zone_it->second.empty()) return out;
  const auto material_it = zone_it->second.find(material);
  if (material_it == zone_it->second.end()) return out;
  out.thicknesses.assign(material_it->second.begin(), material_it->second.end());
  return out;
}

ZoneThicknessTable collect_zone_thicknesses(const ZoneMaterials& zones, const ZoneMaterialThicknesses& index) {
  ZoneThicknessTable table;
  table.reserve(zones.size());
  for (const ZoneMaterialsEntry& entry : zones) {
    ZoneThicknesses& zone = table.emplace_back(ZoneThicknesses{entry.zone, {}});
    zone.materials.reserve(entry.materials.size());
    for (const std::string& material : entry.materials) {
      zone.materials.push_back(lookup_material_thicknesses(index, entry.zone, material));
    }
  }
  return table;
}

}  // namespace quillhaven::state::armor_viewer
