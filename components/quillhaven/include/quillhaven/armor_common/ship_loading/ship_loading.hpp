#pragma once
// The road from a chosen ship to a pane that can show it: the one load of the build's ship assets, the
// per-ship load on its own thread, the take-up of every pane job's result on the GUI thread, and the
// jobs that rebuild a loaded ship's hull for another level of detail or upgrade.

#include "quillhaven/armor_common/armor_viewer_state/armor_viewer_state.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovuzeruro::game_params {
struct Vehicle;
}

namespace quillhaven::armor_common::ship_loading {

using dovuzeruro::game_params::Vehicle;
using ModuleKind = armor_viewer_state::ComponentType;

// "Hull", "Main Battery", "Secondaries", ... : the label of a module kind.
std::string_view module_kind_label(ModuleKind kind);

// The letter of the option at `index`: the character whose code is 65 + index (A, B, ... Z, then "[" and
// on), always one whole UTF-8 character; the surrogate range and codes past U+10FFFF give U+FFFD.
[[nodiscard]] std::string option_letter(std::size_t index);

// The vehicle's hull upgrades sorted by name, lettered A, B, ... with the module kinds in which each
// differs from the first; empty without upgrades.
std::vector<armor_viewer_state::UpgradeOption> ship_upgrade_options(const Vehicle& vehicle);

// The upgrade named `selected`, or the one whose name sorts first; none without upgrade data.
const dovuzeruro::game_params::HullUpgradeConfig* resolve_hull_upgrade(const Vehicle& vehicle,
                                                                       const std::optional<std::string>& selected);
// The alternatives table of that upgrade as a list; empty when there is none.
armor_viewer_state::ComponentAlternatives component_alternatives_of(const Vehicle& vehicle,
                                                                    const std::optional<std::string>& selected);

// What "load-ship-model" builds a ship from.
struct ShipLoadRequest {
  std::string param_index;
  std::string display_name;
  armor_viewer_state::ComponentAlternatives component_alternatives;
  std::vector<armor_viewer_state::UpgradeOption> upgrade_options;
  std::shared_ptr<const Vehicle> vehicle;  // none: the index names no vehicle
  std::optional<std::string> selected_upgrade;
  std::unordered_map<armor_viewer_state::ComponentType, std::string> component_choices;
  armor_viewer_state::SharedShipAssets assets;
  std::uint64_t hull_lod = 0;
  bool load_splash = true;
  bool keep_hit_locations = true;
};
using ArmorLoadRequest = ShipLoadRequest;

// Builds everything a pane shows of the vehicle, or the text of the first fatal failure. Reads the
// assets only.
[[nodiscard]] armor_viewer_state::ShipLoadResult load_armor_ship(const Vehicle& vehicle,
                                                                 const armor_viewer_state::ShipAssets& assets,
                                                                 const ShipLoadRequest& request);

// What "load-ship-model" runs for a request; empty: the real build (`load_armor_ship`). Tests put a
// stand-in in that they control.
using ShipLoadJob = std::function<armor_viewer_state::ShipLoadResult(const ShipLoadRequest&)>;
// The job's result. A job that throws gives the error "load-ship-model failed: {what}", so the pane
// always learns that its load ended.
[[nodiscard]] armor_viewer_state::ShipLoadResult run_ship_load_job(const ShipLoadRequest& request,
                                                                   const ShipLoadJob& job = {});

// The body of "load-ship-model": one result into `results`, an error when the vehicle is missing. A
// closed channel hands the result back and it is dropped here.
void load_ship_model_thread(ShipLoadRequest request,
                            util::ui_channel::UiSender<armor_viewer_state::ShipLoadResult> results);
// The realtime armor view loads its ship with the same job.
inline void realtime_armor_load_thread(ShipLoadRequest request,
                                       util::ui_channel::UiSender<armor_viewer_state::ShipLoadResult> results) {
  load_ship_model_thread(std::move(request), std::move(results));
}

// The body of "load-ship-assets".
struct ShipAssetsJob {
  dovuzeruro::data::GamePath vfs;
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> metadata;  // none: an error result
};
void load_armor_ship_assets_thread(ShipAssetsJob job,
                                   util::ui_channel::UiSender<armor_viewer_state::AssetsResult> results);

// The vehicle record of a parameter index; none when it names no parameter or one of another kind.
std::shared_ptr<const Vehicle> vehicle_by_index(const armor_viewer_state::ShipAssets& assets,
                                                std::string_view param_index);

// Forgets the pane's ship and starts loading `param_index` into it; the running jobs of the previous
// ship are closed, so none of their late results reaches the new one.
void load_ship(armor_viewer_state::ArmorPane& pane, std::string_view param_index, std::string display_name,
               const armor_viewer_state::SharedShipAssets& assets, std::uint64_t hull_lod, ShipLoadJob job = {});

// Hull names grouped by category, each group sorted and unique.
armor_viewer_state::HullMeshNames group_mesh_names_by_kind(const std::vector<armor_viewer_state::HullMesh>& meshes);
// Zone names, zone materials and per-material thickness keys of the armor.
struct ZoneTables {
  std::vector<std::string> zone_names;
  state::armor_viewer::ZoneMaterials zone_materials;
  state::armor_viewer::ZoneThicknessTable zone_thicknesses;
};
ZoneTables build_zone_tables(const std::vector<armor_viewer_state::InteractiveArmorMesh>& meshes);

// What installing a result needs of the pane's GPU side.
class PaneScene {
 public:
  virtual ~PaneScene() = default;
  // Rebuilds the pane's whole scene from the ship: armor, plate edges, gaps, hull and overlays.
  virtual void build_overlay_lines(armor_viewer_state::ArmorPane& pane,
                                   const armor_viewer_state::LoadedArmorShip& ship) = 0;
  // Replaces the pane's hull meshes with those of the ship.
  virtual void rebuild_hull_meshes(armor_viewer_state::ArmorPane& pane,
                                   const armor_viewer_state::LoadedArmorShip& ship) = 0;
  // Rebuilds the scene of the pane's loaded ship (if any) with its shots and splash.
  virtual void draw_overlays(armor_viewer_state::ArmorPane& pane) = 0;
};

// Takes up the pane's ship load and then its level-of-detail update; true when a new ship was installed.
bool apply_loaded_ship(armor_viewer_state::ArmorPane& pane, PaneScene& scene, const util::ui_channel::GuiHandle& gui);

// The jobs that rebuild a loaded ship: "update-ship-model" for another level of detail,
// "generate-ship-model" for another upgrade or component choice. A new start closes the running job
// of its kind.
void start_model_update(armor_viewer_state::ArmorPane& pane, const armor_viewer_state::SharedShipAssets& assets,
                        std::string_view param_index, std::uint64_t lod);
void start_model_generation(armor_viewer_state::ArmorPane& pane, const armor_viewer_state::SharedShipAssets& assets,
                            std::string_view param_index);

struct ShipModelJob {
  std::shared_ptr<const Vehicle> vehicle;
  std::optional<std::string> upgrade;
  std::unordered_map<armor_viewer_state::ComponentType, std::string> component_choices;
  armor_viewer_state::SharedShipAssets assets;
  std::uint64_t lod = 0;
};
[[nodiscard]] armor_viewer_state::LodResult update_ship_model(const ShipModelJob& job);
[[nodiscard]] armor_viewer_state::UpgradeResult generate_ship_model(const ShipModelJob& job);

// Takes up every job result of one pane, in the fixed order: wake targets, load, level of detail,
// upgrade, camouflage; true when a new ship was installed.
bool poll_pane_results(armor_viewer_state::ArmorPane& pane, PaneScene& scene, const util::ui_channel::GuiHandle& gui);
// Every pane of the dock, in surface, node and tab order.
void poll_armor_pane_results(armor_viewer_state::ArmorViewerState& state, PaneScene& scene,
                             const util::ui_channel::GuiHandle& gui);

}  // namespace quillhaven::armor_common::ship_loading
