/*
 * Maps the armor material ids of a ship model to names, zones, thicknesses and colours, and builds
 * one coloured mesh group per zone. `group_armor_by_zone` ties it together: each triangle's id
 * gives a name, the name gives a zone, and the thickness maps give the plate's millimetres and so
 * its colour. Ids and names the tables do not know still get a result, plus a warning on stderr.
 * The record of warnings already printed is the only state that outlives a call, and it is shared
 * by all threads under one mutex.
 */
#include "dovuzeruro/game_params/ttx/armor_materials.hpp"

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>
#include "krev_core/stderr_line.hpp"

namespace dovuzeruro::game_params::ttx {
namespace {

// Indexed by collision material id; the ids are stored in the game's geometry files.
constexpr std::array<std::string_view, 255> kMaterialNames = {
    "common",
    "zero",
    "Dual_SSC_Bow_Side",
    "Dual_SSC_St_Side",
    "Dual_Cas_OCit_Belt",
    "Dual_OCit_St_Trans",
    "Dual_OCit_Bow_Trans",
    "Dual_Cit_Bow_Side",
    "Dual_Cit_Bow_Belt",
    "Dual_Cit_Bow_ArtSide",
    "Dual_Cit_St_Side",
    "Dual_Cit_St_Belt",
    "Bottom",
    "Dual_Cit_St_ArtSide",
    "Dual_Cas_Bow_Belt",
    "Dual_Cas_St_Belt",
    "Dual_Cas_SSC_Belt",
    "Dual_SSC_Bow_ConstrSide",
    "Dual_SSC_St_ConstrSide",
    "Cas_Inclin",
    "SSC_Inclin",
    "Dual_Cas_SSC_Inclin",
    "Dual_Cas_Bow_Inclin",
    "Dual_Cas_St_Inclin",
    "Dual_SSC_Bow_Inclin",
    "Dual_SSC_St_Inclin",
    "Dual_Cit_Bow_Bulge",
    "Dual_Cit_St_Bulge",
    "Dual_Cas_SS_Belt",
    "Dual_Cit_Cas_ArtDeck",
    "Dual_Cit_Cas_ArtSide",
    "Dual_OCit_OCit_Side",
    "TurretSide",
    "TurretTop",
    "TurretFront",
    "TurretAft",
    "FunnelSide",
    "ArtBottom",
    "ArtSide",
    "ArtTop",
    "AuTurretAft",
    "AuTurretBarbette",
    "AuTurretDown",
    "AuTurretFwd",
    "AuTurretSide",
    "AuTurretTop",
    "Bow_Belt",
    "Bow_Bottom",
    "Bow_ConstrSide",
    "Bow_Deck",
    "Bow_Inclin",
    "Bow_Trans",
    "BridgeBottom",
    "BridgeSide",
    "BridgeTop",
    "Cas_AftTrans",
    "Cas_Belt",
    "Cas_Deck",
    "Cas_FwdTrans",
    "Cit_AftTrans",
    "Cit_Barbette",
    "Cit_Belt",
    "Cit_Bottom",
    "Cit_Bulge",
    "Cit_Deck",
    "Cit_FwdTrans",
    "Cit_Inclin",
    "Cit_Side",
    "Dual_Cit_Cas_Bulge",
    "ConstrSide",
    "Dual_Cit_Cas_Belt",
    "Bow_Fdck",
    "St_Fdck",
    "KdpBottom",
    "KdpSide",
    "KdpTop",
    "OCit_AftTrans",
    "OCit_Belt",
    "OCit_Deck",
    "OCit_FwdTrans",
    "RudderAft",
    "RudderFwd",
    "RudderSide",
    "RudderTop",
    "SSC_AftTrans",
    "SSCasemate",
    "SSC_ConstrSide",
    "SSC_Deck",
    "SSC_FwdTrans",
    "SS_Side",
    "SS_Top",
    "St_Belt",
    "St_Bottom",
    "St_ConstrSide",
    "St_Deck",
    "St_Inclin",
    "St_Trans",
    "TurretBarbette",
    "TurretBarbette2",
    "TurretDown",
    "TurretFwd",
    "Bulge",
    "Trans",
    "Deck",
    "Belt",
    "Dual_Cit_SSC_Bulge",
    "Inclin",
    "SS_BridgeTop",
    "SS_BridgeSide",
    "SS_BridgeBottom",
    "Cas_Bottom",
    "SideCit",
    "DeckCit",
    "TransCit",
    "InclinCit",
    "SideCas",
    "DeckCas",
    "TransCas",
    "InclinCas",
    "SideSSC",
    "DeckSSC",
    "TransSSC",
    "InclinSSC",
    "SideBow",
    "DeckBow",
    "TransBow",
    "InclinBow",
    "SideStern",
    "DeckStern",
    "TransStern",
    "InclinStern",
    "SideSS",
    "DeckSS",
    "TransSS",
    "Tur1GkBar",
    "Tur2GkBar",
    "Tur3GkBar",
    "Tur4GkBar",
    "Tur5GkBar",
    "Tur6GkBar",
    "Tur7GkBar",
    "Tur8GkBar",
    "Tur9GkBar",
    "Tur10GkBar",
    "Tur11GkBar",
    "Tur12GkBar",
    "Tur13GkBar",
    "Tur14GkBar",
    "Tur15GkBar",
    "Tur16GkBar",
    "Tur17GkBar",
    "Tur18GkBar",
    "Tur19GkBar",
    "Tur20GkBar",
    "Dual_Cas_Bow_Trans",
    "Dual_Cas_Bow_Deck",
    "Dual_Cas_St_Trans",
    "Dual_Cas_St_Deck",
    "Dual_Cas_SSC_Deck",
    "Dual_Cas_SSC_Trans",
    "Dual_Cas_SS_Deck",
    "Dual_Cas_SS_Trans",
    "Dual_SSC_Bow_Trans",
    "Dual_SSC_Bow_Deck",
    "Dual_SSC_St_Trans",
    "Dual_SSC_St_Deck",
    "Dual_SSC_SS_Deck",
    "Dual_SSC_SS_Trans",
    "Dual_Bow_SS_Deck",
    "Dual_Bow_SS_Trans",
    "Dual_St_SS_Deck",
    "Dual_St_SS_Trans",
    "Dual_Cit_Bow_Bottom",
    "Dual_Cit_St_Bottom",
    "Tur1GkDown",
    "Tur2GkDown",
    "Tur3GkDown",
    "Tur4GkDown",
    "Tur5GkDown",
    "Tur6GkDown",
    "Tur7GkDown",
    "Tur8GkDown",
    "Tur9GkDown",
    "Tur10GkDown",
    "Tur11GkDown",
    "Tur12GkDown",
    "Tur13GkDown",
    "Tur14GkDown",
    "Tur15GkDown",
    "Tur16GkDown",
    "Tur17GkDown",
    "Tur18GkDown",
    "Tur19GkDown",
    "Tur20GkDown",
    "Dual_Cit_Cit_Deck",
    "Dual_Cit_Cit_Inclin",
    "Dual_Cit_Cit_Trans",
    "Dual_Cit_Cit_Side",
    "Dual_Cas_Cas_Belt",
    "Dual_Cas_Cas_Deck",
    "Dual_SSC_SSC_ConstrSide",
    "Dual_SSC_SSC_Deck",
    "Dual_Bow_Bow_Deck",
    "Dual_Bow_Bow_ConstrSide",
    "Dual_St_St_Deck",
    "Dual_St_St_ConstrSide",
    "Dual_SS_SS_Top",
    "Dual_SS_SS_Side",
    "Dual_Cit_Bow_ArtDeck",
    "Dual_Cit_St_ArtDeck",
    "Dual_Cas_Bow_Side",
    "Dual_Cas_St_Side",
    "Dual_Cit_Cas_Side",
    "Dual_Cit_SSC_Side",
    "Tur1GkTop",
    "Tur2GkTop",
    "Tur3GkTop",
    "Tur4GkTop",
    "Tur5GkTop",
    "Tur6GkTop",
    "Tur7GkTop",
    "Tur8GkTop",
    "Tur9GkTop",
    "Tur10GkTop",
    "Tur11GkTop",
    "Tur12GkTop",
    "Tur13GkTop",
    "Tur14GkTop",
    "Tur15GkTop",
    "Tur16GkTop",
    "Tur17GkTop",
    "Tur18GkTop",
    "Tur19GkTop",
    "Tur20GkTop",
    "Cas_Hang",
    "Cas_Fdck",
    "SSC_Fdck",
    "SSC_Hang",
    "SS_SGBarbette",
    "SS_SGDown",
    "SGBarbetteSS",
    "SGDownSS",
    "Dual_Cit_Cas_Deck",
    "Dual_Cit_Cas_Inclin",
    "Dual_Cit_Cas_Trans",
    "Dual_Cit_SSC_Deck",
    "Dual_Cit_SSC_Inclin",
    "Dual_Cit_SSC_Trans",
    "Dual_Cit_Bow_Trans",
    "Dual_Cit_Bow_Inclin",
    "Dual_Cit_Bow_Deck",
    "Dual_Cit_St_Trans",
    "Dual_Cit_St_Inclin",
    "Dual_Cit_St_Deck",
    "Dual_Cit_SS_Deck",
};
// Ties the table to the range check in `collision_material_name`. A name's position is its id, so
// inserting or removing one in the middle would rename every material after it.
static_assert(kMaterialNames.size() == std::size_t{kMaxCollisionMaterialId} + 1);

using krev_core::write_stderr_line;

// What has been reported in this process; held while testing, inserting and printing, so each
// warning is printed once however many threads meet the same input.
struct Reported {
  std::mutex mutex;
  // One flag is enough: with 255 names, 255 is the only 8-bit id outside the table.
  bool out_of_table_id = false;
  std::set<std::string, std::less<>> names;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
Reported& reported() {
  static Reported r;
  return r;
}

std::string_view unrecognised(std::string_view name, bool dual) {
  auto& r = reported();
  const std::lock_guard lock(r.mutex);
  // `insert` reports true only for a name not seen before, so a repeat skips the message but still
  // gets the fallback zone.
  if (r.names.insert(std::string(name)).second) {
    write_stderr_line(
        dual ? fmt::format("BUG: unrecognized Dual_ collision material '{}' \u2014 zone_from_material_name "
                           "needs updating",
                           name)
             : fmt::format("BUG: unrecognized collision material '{}' \u2014 zone_from_material_name needs "
                           "updating",
                           name));
  }
  return kZoneOther;
}

struct Band {
  std::string_view name;
  // Inclusive upper bound. The bands must stay in ascending order, because the colour look-up
  // takes the first that fits and the legend takes each lower bound from the band before.
  float upper_mm;
  std::uint8_t red, green, blue;
};

constexpr std::array<Band, 10> kBands = {{
    {"teal", 14, 110, 209, 176},
    {"light green", 16, 149, 210, 127},
    {"yellow-green", 24, 170, 201, 102},
    {"olive", 26, 192, 193, 80},
    {"gold", 28, 226, 195, 62},
    {"orange-gold", 33, 225, 171, 54},
    {"orange", 75, 227, 144, 49},
    {"dark orange", 160, 230, 115, 49},
    {"red-orange", 399, 220, 78, 48},
    {"dark red", 999, 185, 47, 48},
}};

Rgba band_color(const Band& band) {
  // Bytes become fractions of one, so 255 gives 1.0. Every band has the same opacity of 0.8.
  return {static_cast<float>(band.red) / 255.0F, static_cast<float>(band.green) / 255.0F,
          static_cast<float>(band.blue) / 255.0F, 0.8F};
}

// A material's layers in a map; null when the map is absent, empty or lacks the material.
const std::map<std::uint32_t, float>* layers_of(const ArmorThicknessMap* map, std::uint32_t material_id) {
  if (map == nullptr || map->empty()) return nullptr;
  const auto it = map->find(material_id);
  return it == map->end() ? nullptr : &it->second;
}

}  // namespace

std::string_view collision_material_name(std::uint8_t id) {
  if (id <= kMaxCollisionMaterialId) return kMaterialNames[id];
  auto& r = reported();
  const std::lock_guard lock(r.mutex);
  // `exchange` sets the flag and returns its former value, so only the first caller prints.
  if (!std::exchange(r.out_of_table_id, true)) {
    write_stderr_line(
        fmt::format("BUG: collision material ID {} is beyond the known table (max {}). The game's material "
                    "table has likely been updated.",
                    id, kMaxCollisionMaterialId));
  }
  // This text matches no zone rule, so `zone_from_material_name` puts it in the fallback zone and
  // reports the name "unknown" once as well.
  return "unknown";
}

std::string_view zone_from_material_name(std::string_view name) {
  // A dual plate belongs to the first of its two zones.
  if (name.starts_with("Dual_")) {
    // Drops the five characters of "Dual_", leaving the first zone in front: "Dual_Cas_OCit_Belt"
    // becomes "Cas_OCit_Belt" and is Casemate, although the citadel is named too.
    const std::string_view rest = name.substr(5);
    if (rest.starts_with("Cit") || rest.starts_with("OCit")) return kZoneCitadel;
    if (rest.starts_with("Cas")) return kZoneCasemate;
    if (rest.starts_with("SSC")) return kZoneSuperstructure;
    if (rest.starts_with("Bow")) return kZoneBow;
    if (rest.starts_with("St_")) return kZoneStern;
    if (rest.starts_with("SS_")) return kZoneSuperstructure;
    return unrecognised(name, true);
  }
  // Suffixes before prefixes: "CitSS" is Superstructure, "SSCit" Citadel.
  if (name.ends_with("Cit")) return kZoneCitadel;
  if (name.ends_with("Cas")) return kZoneCasemate;
  if (name.ends_with("SSC")) return kZoneSuperstructure;
  if (name.ends_with("Bow")) return kZoneBow;
  if (name.ends_with("Stern")) return kZoneStern;
  // "SideSS" is Superstructure, but "SGDownSS" is Steering Gear, so the start of the name decides
  // here.
  if (name.ends_with("SS")) return name.starts_with("SG") ? kZoneSteeringGear : kZoneSuperstructure;

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kPrefixes = {{
      {"Bow", kZoneBow},
      {"St_", kZoneStern},
      {"Cit", kZoneCitadel},
      {"OCit", kZoneCitadel},
      {"Cas", kZoneCasemate},
      {"SSC", kZoneSuperstructure},
      {"SS_", kZoneSuperstructure},
      {"Tur", kZoneTurret},
      {"AuTurret", kZoneTurret},
      {"Art", kZoneTurret},
      {"Rudder", kZoneSteeringGear},
      {"SG", kZoneSteeringGear},
      {"Bulge", kZoneTorpedoProtection},
      {"Bridge", kZoneSuperstructure},
      {"Funnel", kZoneSuperstructure},
      {"Kdp", kZoneHull},
  }};
  // No prefix in the table is the start of another, so at most one can match and the order is
  // free. If a longer form of an existing prefix is added, it must come before the shorter one.
  for (const auto& [prefix, zone] : kPrefixes) {
    if (name.starts_with(prefix)) return zone;
  }
  static constexpr std::array<std::string_view, 9> kHullNames = {"Top",   "Deck",   "Hull",   "Side",      "Belt",
                                                                 "Trans", "Bottom", "Inclin", "ConstrSide"};
  for (const auto whole : kHullNames) {
    // Compared as whole names, since a prefix test would also accept unknown names that merely
    // begin with "Side" or "Deck" and hide them from the warning.
    if (name == whole) return kZoneHull;
  }
  if (name == "zero" || name == "common") return kZoneDefault;
  return unrecognised(name, false);
}

// With first = {5: {0: 20}} and fallback = {5: {1: 32}}, material 5 gives 20 for layer 0, 32 for
// layer 1 and 0 for layer 2. Either map may be null, and 0 stands for a thickness that was not
// found.
float plate_thickness(std::uint32_t material_id, std::uint32_t layer, const ArmorThicknessMap* first,
                      const ArmorThicknessMap* fallback) {
  // A material of the first map without the layer falls through to the fallback.
  if (const auto* layers = layers_of(first, material_id)) {
    if (const auto it = layers->find(layer); it != layers->end()) return it->second;
  }
  if (const auto* layers = layers_of(fallback, material_id)) {
    const auto it = layers->find(layer);
    return it == layers->end() ? 0.0F : it->second;
  }
  return 0.0F;
}

Rgba armor_thickness_color(float millimetres) {
  // Written as a negated comparison so that NaN lands here too, together with zero and negative
  // values. They get a fainter grey, apart from the bands.
  if (!(millimetres > 0.0F)) return {0.8F, 0.8F, 0.8F, 0.5F};
  // The last band's bound only labels the legend: anything above the one before it is dark red.
  for (std::size_t b = 0; b + 1 < kBands.size(); ++b) {
    // Bounds are inclusive: 14 is teal, 14.5 is already light green, and 399 is still red-orange.
    if (kBands[b].upper_mm >= millimetres) return band_color(kBands[b]);
  }
  return band_color(kBands.back());
}

std::vector<ArmorLegendEntry> armor_color_legend() {
  std::vector<ArmorLegendEntry> out;
  out.reserve(kBands.size());
  // Lower bounds are stated in whole millimetres, one above the previous band's upper bound: teal
  // runs 0 to 14, light green 15 to 16, yellow-green 17 to 24.
  for (std::size_t b = 0; b < kBands.size(); ++b)
    out.push_back(
        {kBands[b].name, band_color(kBands[b]), b == 0 ? 0.0F : kBands[b - 1].upper_mm + 1.0F, kBands[b].upper_mm});
  return out;
}

// Null maps are allowed and leave plates at thickness 0, which is drawn grey. Zones appear only if
// some triangle belongs to them.
std::vector<ArmorZoneMesh> group_armor_by_zone(const models::ArmorModel& armor, const ArmorThicknessMap* hull_map,
                                               const ArmorThicknessMap* turret_map) {
  mesh_export::ArmorGroups groups;
  // Each material's zone list, found once per call: map nodes stay where they are.
  std::array<std::vector<mesh_export::ArmorGroupEntry>*, 256> by_material{};
  for (const auto& triangle : armor.triangles) {
    // A reference to the slot, so the assignment below fills the cache. The name and zone are thus
    // worked out once per material and not for every triangle.
    auto*& entries = by_material[triangle.material_id];
    if (entries == nullptr) {
      const std::string_view zone = zone_from_material_name(collision_material_name(triangle.material_id));
      // Several materials can share a zone, so the group may exist already; the owned key string
      // is built only when it does not.
      auto it = groups.find(zone);
      if (it == groups.end()) it = groups.emplace(std::string(zone), std::vector<mesh_export::ArmorGroupEntry>{}).first;
      entries = &it->second;
    }
    // The turret map is asked first and the hull map is the fallback, the reverse of this
    // function's own parameter order.
    const float thickness = plate_thickness(triangle.material_id, triangle.layer, turret_map, hull_map);
    // Stores a pointer into `armor.triangles`, so the model must stay alive and unchanged until
    // the meshes are built.
    entries->push_back({&triangle, armor_thickness_color(thickness)});
  }
  // The groups are given away here, so the pointers in `by_material` must not be used after this
  // call.
  auto meshes = mesh_export::build_armor_group_meshes(std::move(groups));
  // The parts' meshes come with z negated; the armor takes the same axes.
  for (auto& mesh : meshes) {
    for (auto& p : mesh.positions) p[2] = -p[2];
    // Normals are mirrored along with the positions; otherwise they would no longer fit the
    // flipped surface and the shading would be wrong.
    for (auto& n : mesh.normals) n[2] = -n[2];
  }
  return meshes;
}

}  // namespace dovuzeruro::game_params::ttx
