#pragma once
// The camouflages a ship offers: its own ones, the tiled ones that fit any ship and the consumable
// ones, resolved against the camouflage catalogue.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/export/camouflage.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/models/visual.hpp"
#include "krev_core/error_report.hpp"
#include "krev_core/string_map.hpp"

namespace dovuzeruro::model_export {

// One camouflage as a ship wears it.
struct CamoScheme {
  std::string display_name;
  std::string camo_name;
  krev_core::StringMap<std::string> textures;  // part key -> texture path
  krev_core::StringMap<CamoUvTransform> uv;
  std::optional<std::array<CamoColor, 4>> colors;  // of the definition's colour scheme, when the catalogue has it
  bool tiled = false;
  bool use_color_scheme = false;
  // 0 the ship's own camouflages, 1 tiled "MSkin" camouflages, 2 "Camouflage" consumables.
  std::uint8_t group = 0;
};

// One material of a ship; `name` keys the per-material textures of the camouflage work and the export.
struct CamoMaterial {
  std::string name;           // the material's file name without ".mfm"
  std::string material_path;  // its full path in assets.bin
  friend bool operator==(const CamoMaterial&, const CamoMaterial&) = default;
};

// The ship's camouflages in group order, each camouflage name once; empty without a catalogue.
// `ship_dir` is the ship's folder name, found as a substring of a vehicle's model path.
std::vector<CamoScheme> assemble_camo_schemes(const CamoCatalogue* catalogue,
                                              const game_params::GameMetadataProvider& provider,
                                              std::string_view ship_dir);

// The first vehicle whose model path contains `ship_dir`.
[[nodiscard]] std::expected<const game_params::Vehicle*, krev_core::ErrorReport> find_vehicle_param_by_dir(
    std::span<const game_params::SharedParam> params, std::string_view ship_dir);

// The materials of a visual's render sets, each name once, in render-set order; render sets whose
// material path id is 0 or unknown are left out.
std::vector<CamoMaterial> collect_visual_materials(const models::VisualPrototype& visual,
                                                   const data::AssetsBin& assets);
// The same with the path index of `assets` built once by the caller for all of a ship's visuals.
std::vector<CamoMaterial> collect_visual_materials(const models::VisualPrototype& visual, const data::AssetsBin& assets,
                                                   const data::PathIdIndex& index);

}  // namespace dovuzeruro::model_export
