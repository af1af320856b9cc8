#pragma once
// Everything loaded for the ship of one armor pane, and the results of the jobs that rebuild parts of it:
// a new hull level of detail, or the whole armor and hull of another hull upgrade. Built on background
// threads, then moved whole into the pane on the GUI thread.

#include "dovuzeruro/export/camo_textures.hpp"
#include "dovuzeruro/export/hull_meshes.hpp"
#include "dovuzeruro/export/texture.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven/armor_common/splash/splash.hpp"
#include "quillhaven/state/armor_viewer/zone_thickness.hpp"
#include "quillhaven/viewport_3d/geometry.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::armor_common::ship_loading {
struct ComposedCamo;
}

namespace quillhaven::armor_common::armor_viewer_state {

using dovuzeruro::game_params::ComponentType;
using dovuzeruro::model_export::HullMesh;
using dovuzeruro::model_export::InteractiveArmorMesh;
using dovuzeruro::model_export::MeshCategory;
using dovuzeruro::model_export::PlateInfo;
using ArmorMesh = InteractiveArmorMesh;
using ArmorTriangleInfo = PlateInfo;

// One decoded hull texture: 8-bit RGBA, rows top to bottom.
using HullTexture = dovuzeruro::model_export::RgbaImage;
// By material path; nobody changes it once its worker built it.
using HullTextures = std::map<std::string, HullTexture, std::less<>>;
using SharedHullTextures = std::shared_ptr<const HullTextures>;

// Hull part names by mesh category, ascending, each category's names sorted and unique.
using HullMeshNames = std::map<MeshCategory, std::vector<std::string>>;

// Per component type, the components that may be chosen for it.
using ComponentAlternatives = std::vector<std::pair<ComponentType, std::vector<std::string>>>;

// One hull upgrade as the Hull drop-down offers it: lettered in a stable order, with the component
// groups it changes.
struct UpgradeOption {
  std::string name;
  std::string label;  // "A", "B", ...
  std::vector<std::string> changed_groups;
  friend bool operator==(const UpgradeOption&, const UpgradeOption&) = default;
};

struct LoadedArmorShip {
  std::string param_index;
  std::string name;  // the display name the load was given
  std::vector<InteractiveArmorMesh> armor_meshes;
  std::vector<std::string> zone_names;
  state::armor_viewer::ZoneMaterials zone_materials;
  state::armor_viewer::ZoneThicknessTable zone_thicknesses;
  std::vector<HullMesh> hull_meshes;
  HullMeshNames hull_mesh_names;
  ComponentAlternatives component_alternatives;
  std::vector<UpgradeOption> upgrade_options;
  std::vector<dovuzeruro::model_export::CamoSchemeInfo> camo_scheme_infos;
  std::optional<std::string> upgrade_name;
  SharedHullTextures hull_textures = std::make_shared<const HullTextures>();
  std::shared_ptr<const dovuzeruro::model_export::CamoSource> camo_source;
  std::shared_ptr<const ship_loading::ComposedCamo> camo_composite;  // none: the stock textures
  viewport_3d::Vec3 bounds_min{3.4028235e38F, 3.4028235e38F, 3.4028235e38F};
  viewport_3d::Vec3 bounds_max{-3.4028235e38F, -3.4028235e38F, -3.4028235e38F};
  float vertical_offset = 0;  // added to eye heights by the camera rings and the perspective view
  // The game camera of each weapon group, by name.
  std::vector<std::pair<std::string, dovuzeruro::game_params::CameraTrajectory>> cameras;
  std::optional<splash::SplashData> splash;
  std::vector<splash::SplashBoxGroup> splash_box_groups;
  std::uint64_t lod = 0;
  std::uint64_t lod_count = 1;
};

// A rebuilt hull at another level of detail ("update-ship-model").
struct LodUpdate {
  std::vector<HullMesh> hull_meshes;
  HullMeshNames hull_mesh_names;
  SharedHullTextures hull_textures;
  std::uint64_t lod = 0;
  std::uint64_t lod_count = 1;
};
using HullModelUpdate = LodUpdate;

// The ship rebuilt for another hull upgrade or component choice ("generate-ship-model"); its nine parts
// replace those of the same name in the loaded ship.
struct UpgradeRegeneration {
  std::vector<InteractiveArmorMesh> armor_meshes;
  std::vector<std::string> zone_names;
  state::armor_viewer::ZoneMaterials zone_materials;
  state::armor_viewer::ZoneThicknessTable zone_thicknesses;
  std::vector<HullMesh> hull_meshes;
  HullMeshNames hull_mesh_names;
  ComponentAlternatives component_alternatives;
  std::optional<std::string> upgrade_name;
  SharedHullTextures hull_textures;
};

// What each job sends: its record or the text of its failure.
using ShipLoadResult = std::expected<LoadedArmorShip, std::string>;
using ArmorLoadResult = ShipLoadResult;  // the realtime armor viewer's name for it
using LodResult = std::expected<LodUpdate, std::string>;
using UpgradeResult = std::expected<UpgradeRegeneration, std::string>;

}  // namespace quillhaven::armor_common::armor_viewer_state
