#pragma once
// The game's camouflage catalogue (camouflages.xml): camouflage definitions, colour schemes and ship
// groups, the choice of a definition for a ship, and which camouflage texture a ship part gets.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/string_map.hpp"

namespace dovuzeruro::model_export {

// How a camouflage texture is scaled and shifted on one part kind.
struct CamoUvTransform {
  float scale_u = 1.0F;
  float scale_v = 1.0F;
  float offset_u = 0.0F;
  float offset_v = 0.0F;
  bool is_identity() const { return scale_u == 1.0F && scale_v == 1.0F && offset_u == 0.0F && offset_v == 0.0F; }
  friend bool operator==(const CamoUvTransform&, const CamoUvTransform&) = default;
};

// R, G, B, A as the file writes them (not scaled).
using CamoColor = std::array<float, 4>;

struct CamoColorScheme {
  std::string name;
  std::array<CamoColor, 4> colors{};  // color0 .. color3
  friend bool operator==(const CamoColorScheme&, const CamoColorScheme&) = default;
};

using ShipIdSet = std::unordered_set<std::string, krev_core::StringHash, std::equal_to<>>;

// One camouflage element. Without ship groups and target ships it is meant for any ship.
struct CamoDefinition {
  std::string name;
  std::vector<std::string> ship_groups;
  std::vector<std::string> target_ships;
  std::optional<std::string> color_scheme;
  krev_core::StringMap<std::string> textures;  // lower-cased part tag -> texture path
  krev_core::StringMap<CamoUvTransform> uv;    // lower-cased part tag -> transform
  bool tiled = false;
  bool use_color_scheme = false;

  bool unrestricted() const { return ship_groups.empty() && target_ships.empty(); }
};

struct CamoCatalogue {
  krev_core::StringMap<std::vector<CamoDefinition>> camouflages;  // by name, document order within a name
  krev_core::StringMap<CamoColorScheme> color_schemes;
  krev_core::StringMap<ShipIdSet> ship_groups;

  // "camouflages.xml" below the root of the game's file system; nothing when it is missing,
  // unreadable or not well-formed XML.
  [[nodiscard]] static std::optional<CamoCatalogue> load(const data::GamePath& vfs_root);
  // The same from the file's bytes. A document type declaration counts as malformed.
  [[nodiscard]] static std::optional<CamoCatalogue> parse(std::span<const std::uint8_t> bytes);

  // The definition of `camo_name` meant for `ship` (a vehicle parameter's name), or for any ship
  // when there is none; null when the name is unknown or only other ships are named.
  const CamoDefinition* find(std::string_view camo_name, std::optional<std::string_view> ship) const;
  const CamoColorScheme* color_scheme(std::string_view name) const;
};

// A part kind: one of the texts of kCamoPartKinds.
using CamoPartKind = std::string_view;
inline constexpr std::array<CamoPartKind, 11> kCamoPartKinds = {"tile",  "deckhouse", "bulge",   "glass", "wire", "net",
                                                                "plane", "director",  "torpedo", "gun",   "misc"};

// The part kind of a material name (its file name without ".mfm"); the hull is "tile".
CamoPartKind classify_camo_part(std::string_view material_name);

// The texture that a camouflage paints on parts of `part_kind`, or null; the hull's texture is
// stored under "hull".
const std::string* camo_texture_for_part(const krev_core::StringMap<std::string>& textures, CamoPartKind part_kind,
                                         bool tiled);

}  // namespace dovuzeruro::model_export
