#pragma once
// One ship of the game assembled into a 3D model: its hull visuals with their geometry, the turret
// models placed on the hull's hardpoints, the small parts hung on skeleton-extender nodes, and the
// ship's camouflage schemes. The armor viewer and the model export build everything else from it.
//
//   auto assets = load_assets_bin(vfs_root, provider);        // once, shared between loader threads
//   auto model = load_ship_model(**assets, vehicle, options);  // per ship, on a background thread

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/data/vfs.hpp"
#include "dovuzeruro/export/camo_scheme_id.hpp"
#include "dovuzeruro/export/camo_schemes.hpp"
#include "dovuzeruro/export/camouflage.hpp"
#include "dovuzeruro/export/export_types.hpp"
#include "dovuzeruro/export/texture.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/ttx/armor_materials.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/models/mat4.hpp"
#include "dovuzeruro/models/skeleton_extender.hpp"
#include "dovuzeruro/models/visual.hpp"

#include <krev_core/error_report.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace dovuzeruro::model_export {

using data::GamePath;
using game_params::ttx::ArmorThicknessMap;
using models::Mat4;
using HitLocations = std::unordered_map<std::string, game_params::HitLocation>;
using CustomMiscs = std::unordered_map<std::string, std::vector<std::string>>;

// The prototype database and what every build of one game version shares; immutable once loaded.
struct ShipAssets {
  data::SharedBytes assets_bin;  // the whole content/assets.bin, parsed again by each build
  GamePath vfs;                  // the root of the game's file system
  std::shared_ptr<const game_params::GameMetadataProvider> provider;
  std::optional<CamoCatalogue> camo_catalogue;
};

struct ShipNames {
  std::string ship_dir;     // the folder of the ship's model file
  std::string param_index;  // the index of the ship's parameter; empty when none matched
  std::optional<std::string> display_name;
};

// No camouflage, several schemes as material variants, or one scheme baked into the textures.
using CamoChoice = std::variant<std::monostate, std::vector<CamoSchemeId>, CamoSchemeId>;

struct ShipModelOptions {
  std::optional<std::string> hull_upgrade;  // nothing: the first by name
  CamoChoice camo;
  TextureRequest texture_request;
  // Per component type, the component to use in place of the hull upgrade's own.
  std::map<game_params::ComponentType, std::string> component_choices;
  std::uint32_t lod = 0;  // 0 is the most detailed; the consumers pick it
  bool textures = true;
  bool keep_cracks = false;  // keep the render sets named "_crack_"
  ExportContents contents = ExportContents::Mesh;
};

// A visual with its geometry: a hull visual, a turret model or a misc model.
struct ModelPart {
  std::string name;
  models::VisualPrototype visual;
  std::vector<std::uint8_t> geometry;               // the .geometry file, unparsed
  std::optional<std::vector<std::uint8_t>> splash;  // hull parts only
};

// The pitch of the barrels: `matrix` applies to the vertices bound to `bones`, positions in the bone
// list of the turret visual's first render set.
struct PitchTransform {
  std::vector<std::uint8_t> bones;
  Mat4 matrix{};
};

struct TurretInstance {
  std::string name;  // the mount's hardpoint name
  std::vector<std::string> misc_filter;
  std::optional<PitchTransform> pitch;
  CustomMiscs custom_miscs;
  std::size_t model_index = 0;  // into ShipModel::turret_models
  std::optional<ArmorThicknessMap> armor;
  std::optional<Mat4> transform;        // the placement without the rest rotation of the yaw bone
  std::optional<Mat4> armor_transform;  // the placement itself
  std::optional<game_params::MountSpecies> species;
};

struct MiscPart {
  std::string name;             // the attachment node; "{node} [{turret}]" for a part carried by a turret
  std::size_t model_index = 0;  // into ShipModel::misc_models
  std::optional<Mat4> transform;
};

// The assembled ship; it shares only byte buffers and the file system with the assets it came from.
struct ShipModel {
  std::vector<ModelPart> hull_parts;
  std::vector<ModelPart> turret_models;
  std::vector<TurretInstance> turrets;
  std::vector<ModelPart> misc_models;
  std::vector<MiscPart> misc_parts;  // the hull's first, then the turrets' in turret order
  ShipNames names;
  std::vector<CamoScheme> camo_schemes;
  std::optional<std::string> hull_upgrade;
  CamoChoice camo;
  TextureRequest texture_request;
  std::map<game_params::ComponentType, std::string> component_choices;
  std::uint32_t lod = 0;
  bool textures = true;
  bool keep_cracks = false;
  ExportContents contents = ExportContents::Mesh;
  GamePath vfs;
  data::SharedBytes assets_bin;
  std::optional<ArmorThicknessMap> hull_armor;
  std::optional<HitLocations> hit_locations;
};

// The bytes of content/assets.bin as the file system holds them, without a copy.
[[nodiscard]] std::expected<data::SharedBytes, krev_core::ErrorReport> read_assets_bin(const GamePath& vfs_root);

// Reads content/assets.bin and camouflages.xml; the prototype bytes are parsed by each build.
[[nodiscard]] std::expected<std::shared_ptr<const ShipAssets>, krev_core::ErrorReport> load_assets_bin(
    const GamePath& vfs_root, std::shared_ptr<const game_params::GameMetadataProvider> provider);

// Derives the ship's folder and names from its model path and builds the model.
[[nodiscard]] std::expected<ShipModel, krev_core::ErrorReport> load_ship_model(const ShipAssets& assets,
                                                                               const game_params::Vehicle& vehicle,
                                                                               const ShipModelOptions& options);

// Fails only on the prototype database, the hull visuals and their geometry; a bad turret or misc
// part is left out with a "Warning:" line on standard error.
[[nodiscard]] std::expected<ShipModel, krev_core::ErrorReport> build_ship_model(const ShipAssets& assets,
                                                                                ShipNames names,
                                                                                const game_params::Vehicle& vehicle,
                                                                                const ShipModelOptions& options);

// The visual and geometry of a ".model" path (with or without folders); the part is named after the
// file without ".model".
[[nodiscard]] std::expected<ModelPart, krev_core::ErrorReport> load_turret_model(const GamePath& vfs_root,
                                                                                 const data::AssetsBin& assets,
                                                                                 const data::PathIdIndex& path_index,
                                                                                 std::string_view model_path);

// A resource of the prototype database found by its folder.
struct ResourceFile {
  std::string name;       // the file name without its extension
  std::string full_path;  // as AssetsBin::full_path gives it
};
using SkelExtFile = ResourceFile;

// The ".skel_ext" entries below a folder named `dir`, sorted by name.
std::vector<SkelExtFile> find_skel_ext_files(const data::AssetsBin& assets, const data::PathIdIndex& path_index,
                                             std::string_view dir);

// The extenders that read, in the order of `files`; the others are warned about.
std::vector<models::SkeletonExtender> load_skeleton_extenders(const data::AssetsBin& assets,
                                                              const data::PathIdIndex& path_index,
                                                              std::span<const SkelExtFile> files);

// The misc model a node "MP_..." names: the text after its first "_", without a ".NNN" copy suffix or a
// trailing "_INDEX_<digits>".
std::string misc_model_name(std::string_view node_name);

// The misc models of one build, each loaded once; a name that failed is not tried again.
struct MiscModelCache {
  std::vector<ModelPart> models;
  std::map<std::string, std::size_t, std::less<>> index;
  std::set<std::string, std::less<>> failed;
};

// The index in the cache of the misc model `misc_name`, loading it when needed; nothing when it fails
// to load (warned once) or its geometry does not parse.
std::optional<std::size_t> load_misc_model(const GamePath& vfs_root, const data::AssetsBin& assets,
                                           const data::PathIdIndex& path_index, std::string_view misc_name,
                                           std::string_view node_name, MiscModelCache& cache);

}  // namespace dovuzeruro::model_export
