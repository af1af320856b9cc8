/*
 * Loads a ship on a background thread and installs the finished data on the thread that polls.
 * load_ship, start_model_update and start_model_generation copy what the job needs out of the
 * pane, keep the receiving end of a new channel in the pane and hand the sending end to start_job.
 * poll_pane_results later drains these channels, moves the results into pane.loaded and has the
 * PaneScene rebuild its drawing. The pane has one receiver per kind of job, so starting the same
 * kind again drops the earlier answer. Failures travel as error strings inside the results.
 */
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"

#include "quillhaven/armor_common/ship_loading/camo.hpp"
#include "quillhaven/armor_common/ship_loading/upgrade_groups.hpp"
#include "quillhaven/armor_common/splash/splash.hpp"
#include "quillhaven/viewport_3d/camera.hpp"

#include "dovuzeruro/export/hull_meshes.hpp"
#include "dovuzeruro/export/texture.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/models/mat4.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <spdlog/fmt/fmt.h>
#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>
#include <set>
#include <span>
#include <utility>

namespace quillhaven::armor_common::ship_loading {

namespace gp = dovuzeruro::game_params;
namespace mx = dovuzeruro::model_export;

namespace {

std::shared_ptr<spdlog::logger> common_log() { return krev_core::logging::get("quillhaven::armor_viewer::common"); }

std::shared_ptr<spdlog::logger> tab_log() { return krev_core::logging::get("quillhaven::armor_viewer::ui::tab"); }

// Indexed by the numeric value of the module kind, so the order must follow gp::kComponentTypes.
// The assertion below checks the count alone; swapped names would still compile.
constexpr std::array<std::string_view, 10> kModuleKindLabels = {
    "Hull",      "Main Battery",  "Secondaries",      "AA", "Directors", "Finders", "Radars",
    "Torpedoes", "Depth Charges", "Aircraft Armament"};
static_assert(kModuleKindLabels.size() == gp::kComponentTypeCount);

// The display names of the groups 1 to 9 in which the two upgrades differ, in group order; never the hull.
std::vector<std::string> changed_module_kinds(const gp::HullUpgradeConfig& upgrade, const gp::HullUpgradeConfig& base) {
  std::vector<std::string> changed;
  for (std::size_t kind = 1; kind < gp::kComponentTypeCount; ++kind) {
    const auto group = gp::kComponentTypes[kind];
    if (upgrade_group_differs(upgrade.component_names, base.component_names, group)) {
      changed.emplace_back(kModuleKindLabels[kind]);
    }
  }
  return changed;
}

// Orders the upgrades by name, so that the first one is the same on every call. That first entry
// is the base in ship_upgrade_options and the default in resolve_hull_upgrade. The pairs point
// into the vehicle's config data and must not outlive it.
std::vector<std::pair<const std::string*, const gp::HullUpgradeConfig*>> sorted_upgrades(const Vehicle& vehicle) {
  std::vector<std::pair<const std::string*, const gp::HullUpgradeConfig*>> sorted;
  if (!vehicle.config_data) return sorted;
  for (const auto& [name, upgrade] : vehicle.config_data->hull_upgrades) sorted.emplace_back(&name, &upgrade);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
  return sorted;
}

mx::ShipModelOptions model_options(const std::optional<std::string>& upgrade,
                                   const std::unordered_map<armor_viewer_state::ComponentType, std::string>& choices,
                                   std::uint64_t lod) {
  mx::ShipModelOptions options;
  options.hull_upgrade = upgrade;
  options.component_choices = {choices.begin(), choices.end()};
  // Clamped before the cast: a plain conversion of 4294967296 would wrap to level 0.
  options.lod = static_cast<std::uint32_t>(std::min<std::uint64_t>(lod, UINT32_MAX));
  options.textures = false;
  options.keep_cracks = false;
  return options;
}

// The error text of a failed builder: its display form, nothing added.
template <class E>
std::string failure_text(const E& error) {
  return error.to_string();
}

// Widens low and high in place, so repeated calls gather armor and hull into one box. A mounted
// mesh stores positions relative to its mount and is transformed first; without that, turrets
// would count as sitting at the origin.
void extend_bounds(viewport_3d::Vec3& low, viewport_3d::Vec3& high, const std::vector<mx::Vec3>& positions,
                   const std::optional<mx::MountInfo>& mount) {
  for (const auto& p : positions) {
    const mx::Vec3 q = mount ? dovuzeruro::models::mat4_transform_point(mount->transform, p) : p;
    // A NaN never replaces a bound: the comparisons are false for it.
    for (std::size_t k = 0; k < 3; ++k) {
      if (q[k] < low[k]) low[k] = q[k];
      if (q[k] > high[k]) high[k] = q[k];
    }
  }
}

// Each material's albedo as the export finds it (tiled-land materials baked), decoded for display and
// for the camouflage work.
armor_viewer_state::SharedHullTextures load_hull_textures(const mx::ShipModel& model,
                                                          const std::vector<armor_viewer_state::HullMesh>& meshes) {
  auto textures = std::make_shared<armor_viewer_state::HullTextures>();
  for (auto& [path, png] : mx::collect_material_albedos(model, meshes)) {
    auto image = mx::decode_png(png);
    // A picture that does not decode is left out instead of failing the load; build_hull_parts
    // then finds no diffuse for that material.
    if (image) textures->emplace(path, std::move(*image));
  }
  return textures;
}

// The highest level count among the hull parts: parts with 2 and 4 levels give 4. A model without
// hull parts reports 1.
std::uint64_t model_lod_count(const mx::ShipModel& model) {
  if (model.hull_parts.empty()) return 1;
  std::uint64_t count = 0;
  for (const auto& part : model.hull_parts) count = std::max<std::uint64_t>(count, part.visual.lods.size());
  return count;
}

// Sends through a sender that ends its state on every path: a result that cannot be sent (channel
// closed) is dropped, and a job that dies early leaves the channel's end marker.
template <class R>
void deliver(const util::ui_channel::UiSender<R>& results, R result) {
  (void)results.send(std::move(result));
}

template <class R, class Job>
void start_job(const char* name, Job job, util::ui_channel::UiSender<R> results) {
  try {
    // The sender is copied into the thread's function, not moved, so that the catch block still
    // has one to report with. The job itself is moved and is gone after a failed start.
    util::threads::spawn_named_thread(name, [job = std::move(job), results]() mutable { deliver(results, job()); });
  } catch (const std::exception& error) {
    // No thread: the job's own result is its failure, so nothing waits for an answer that never comes.
    deliver(results, R(std::unexpected(std::string(error.what()))));
  }
}

// The newest result of a drained queue. A finished job's channel also ends with its end marker, which
// only counts when no result came before it.
template <class R>
std::optional<R> newest_result(std::vector<util::ui_channel::UiMessage<R>>& messages) {
  // Searched from the back, so the last result wins and older ones are discarded. An empty return
  // means that only the end marker was in the queue, which the pollers log as a job without a
  // result.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (auto* result = std::get_if<R>(&*it)) return std::move(*result);
  }
  return std::nullopt;
}

// Brings hull part visibility in line with new names: the kept value of every name still there, and
// for each new name whether any part was shown before.
void align_hull_visibility(std::unordered_map<std::string, bool>& visibility,
                           const armor_viewer_state::HullMeshNames& names) {
  // Taken from the old map before it is replaced. If Bow was shown and Stern hidden, a new name
  // Mast starts shown; if both were hidden, or the map was empty, it starts hidden. Names that no
  // longer exist drop out.
  const bool any_shown = std::any_of(visibility.begin(), visibility.end(), [](const auto& e) { return e.second; });
  std::unordered_map<std::string, bool> aligned;
  for (const auto& [kind, list] : names) {
    for (const auto& name : list) {
      const auto found = visibility.find(name);
      aligned[name] = found == visibility.end() ? any_shown : found->second;
    }
  }
  visibility = std::move(aligned);
}

}  // namespace

bool upgrade_group_differs(const UpgradeComponents& a, const UpgradeComponents& b, ComponentGroup group) noexcept {
  const auto in_a = a.find(group);
  const auto in_b = b.find(group);
  const bool a_has = in_a != a.end();
  const bool b_has = in_b != b.end();
  // A group listed on one side only counts as a difference; a group missing from both does not.
  if (a_has != b_has) return true;
  return a_has && in_a->second != in_b->second;
}

// A value past the table reads as Other instead of indexing out of range.
std::string_view module_kind_label(ModuleKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kModuleKindLabels.size() ? kModuleKindLabels[i] : std::string_view("Other");
}

// Counts up from the letter A as a code point: 0 gives A, 25 gives Z and 26 gives the next
// character, a square bracket. Surrogates and values past the Unicode range become the replacement
// character, so the result is valid UTF-8.
std::string option_letter(std::size_t index) {
  constexpr std::size_t kLast = 0x10FFFF;
  // The limit is tested before adding 65, so a huge index cannot wrap round to a valid letter; it
  // becomes one past the last code point and fails the next test.
  const std::size_t code = index > kLast - 65 ? kLast + 1 : 65 + index;
  const bool valid = code <= kLast && (code < 0xD800 || code > 0xDFFF);
  std::string letter;
  krev_core::append_utf8(letter, valid ? static_cast<char32_t>(code) : krev_core::kReplacementCharacter);
  return letter;
}

// Labels the upgrades A, B, C in name order and adds in brackets the groups that differ from the
// first one, for example B (Main Battery, AA). The first is its own base, and an upgrade without
// differences keeps the bare letter.
std::vector<armor_viewer_state::UpgradeOption> ship_upgrade_options(const Vehicle& vehicle) {
  const auto sorted = sorted_upgrades(vehicle);
  std::vector<armor_viewer_state::UpgradeOption> options;
  if (sorted.empty()) return options;
  const gp::HullUpgradeConfig& base = *sorted.front().second;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    armor_viewer_state::UpgradeOption option;
    option.name = *sorted[i].first;
    option.label = option_letter(i);
    option.changed_groups = changed_module_kinds(*sorted[i].second, base);
    if (i > 0 && !option.changed_groups.empty()) {
      option.label += " (";
      for (std::size_t k = 0; k < option.changed_groups.size(); ++k) {
        if (k > 0) option.label += ", ";
        option.label += option.changed_groups[k];
      }
      option.label += ")";
    }
    options.push_back(std::move(option));
  }
  return options;
}

// An upgrade selected by name but absent gives null and not the default; only a missing selection
// falls back to the first by name. The pointer refers into the vehicle and lives as long as it
// does.
const gp::HullUpgradeConfig* resolve_hull_upgrade(const Vehicle& vehicle, const std::optional<std::string>& selected) {
  if (!vehicle.config_data) return nullptr;
  const auto& upgrades = vehicle.config_data->hull_upgrades;
  if (selected) {
    const auto found = upgrades.find(*selected);
    return found == upgrades.end() ? nullptr : &found->second;
  }
  const auto sorted = sorted_upgrades(vehicle);
  return sorted.empty() ? nullptr : sorted.front().second;
}

armor_viewer_state::ComponentAlternatives component_alternatives_of(const Vehicle& vehicle,
                                                                    const std::optional<std::string>& selected) {
  armor_viewer_state::ComponentAlternatives out;
  if (const auto* upgrade = resolve_hull_upgrade(vehicle, selected)) {
    for (const auto& [type, names] : upgrade->component_alternatives) out.emplace_back(type, names);
  }
  return out;
}

std::shared_ptr<const Vehicle> vehicle_by_index(const armor_viewer_state::ShipAssets& assets,
                                                std::string_view param_index) {
  if (!assets.provider) return nullptr;
  const auto param = assets.provider->game_param_by_index(param_index);
  // Two separate misses end here: no entry for the index, and an entry that is empty. A parameter
  // of another kind than Vehicle is turned away by the get_if below.
  if (!param || !*param) return nullptr;
  const auto* vehicle = std::get_if<Vehicle>(&(*param)->data);
  if (!vehicle) return nullptr;
  // Shares the parameter's lifetime; the record itself is never copied.
  return std::shared_ptr<const Vehicle>(*param, vehicle);
}

// Several meshes can share a name, so the sets reduce the names to one entry per category and sort
// them.
armor_viewer_state::HullMeshNames group_mesh_names_by_kind(const std::vector<armor_viewer_state::HullMesh>& meshes) {
  std::map<armor_viewer_state::MeshCategory, std::set<std::string>> sets;
  for (const auto& mesh : meshes) sets[mesh.category].insert(mesh.name);
  armor_viewer_state::HullMeshNames names;
  for (auto& [kind, set] : sets) names.emplace(kind, std::vector<std::string>(set.begin(), set.end()));
  return names;
}

// Collects zone, material and thickness in ordered containers, so the tables come out sorted and
// without repeats whatever the mesh order. Thicknesses are stored as integer keys from
// thickness_key, and plates whose thickness gives the same key share an entry.
ZoneTables build_zone_tables(const std::vector<armor_viewer_state::InteractiveArmorMesh>& meshes) {
  std::map<std::string, std::map<std::string, std::set<std::int32_t>>> zones;
  state::armor_viewer::ZoneMaterialThicknesses index;
  for (const auto& mesh : meshes) {
    for (const auto& plate : mesh.plates) {
      zones[std::string(plate.zone)][std::string(plate.material_name)].insert(
          state::armor_viewer::thickness_key(plate.thickness));
    }
  }
  ZoneTables tables;
  for (const auto& [zone, materials] : zones) {
    tables.zone_names.push_back(zone);
    state::armor_viewer::ZoneMaterialsEntry entry{zone, {}};
    for (const auto& [material, thicknesses] : materials) {
      entry.materials.push_back(material);
      index[zone][material] = thicknesses;
    }
    tables.zone_materials.push_back(std::move(entry));
  }
  // Must follow the loop, as it needs the complete material list and the thickness index together.
  tables.zone_thicknesses = state::armor_viewer::collect_zone_thicknesses(tables.zone_materials, index);
  return tables;
}

// Runs the whole load without touching a pane. An error from the model, armor, hull or camouflage
// builder ends it with that builder's text and no partial ship. Splash data is different: it is
// read only on request, and its absence does not fail the load.
armor_viewer_state::ShipLoadResult load_armor_ship(const Vehicle& vehicle, const armor_viewer_state::ShipAssets& assets,
                                                   const ShipLoadRequest& request) {
  const auto options = model_options(request.selected_upgrade, request.component_choices, request.hull_lod);
  auto model = mx::load_ship_model(assets, vehicle, options);
  if (!model) return std::unexpected(failure_text(model.error()));
  auto armor = mx::build_interactive_armor(*model);
  if (!armor) return std::unexpected(failure_text(armor.error()));

  armor_viewer_state::LoadedArmorShip ship;
  ship.param_index = request.param_index;
  ship.name = request.display_name;
  // The bounds and the zone tables are read from the armor before it is moved into the ship;
  // afterwards the local is empty.
  for (const auto& mesh : *armor) extend_bounds(ship.bounds_min, ship.bounds_max, mesh.positions, mesh.mount);
  auto tables = build_zone_tables(*armor);
  ship.zone_names = std::move(tables.zone_names);
  ship.zone_materials = std::move(tables.zone_materials);
  ship.zone_thicknesses = std::move(tables.zone_thicknesses);
  ship.armor_meshes = std::move(*armor);

  auto hull = mx::build_hull_meshes(*model);
  if (!hull) return std::unexpected(failure_text(hull.error()));
  for (const auto& mesh : *hull) extend_bounds(ship.bounds_min, ship.bounds_max, mesh.positions, mesh.mount);
  // Names and textures are likewise taken from the hull before the move further down. The bounds
  // now cover armor and hull together, which is what the camera is framed on.
  ship.hull_mesh_names = group_mesh_names_by_kind(*hull);
  common_log()->debug("Ship loaded: bounds Y=[{:.4f}, {:.4f}]", ship.bounds_min[1], ship.bounds_max[1]);
  ship.hull_textures = load_hull_textures(*model, *hull);
  ship.hull_meshes = std::move(*hull);
  ship.lod_count = model_lod_count(*model);
  ship.lod = request.hull_lod;

  auto camo = mx::load_camo_source(*model);
  if (!camo) return std::unexpected(failure_text(camo.error()));
  auto source = std::make_shared<const mx::CamoSource>(std::move(*camo));
  ship.camo_scheme_infos = mx::camo_scheme_infos(*source);
  // Names made unique in order: Desert, Desert (2), Desert (3).
  std::map<std::string, std::uint32_t> seen;
  for (auto& info : ship.camo_scheme_infos) {
    const std::uint32_t count = ++seen[info.display_name];
    if (count > 1) info.display_name = fmt::format("{} ({})", info.display_name, count);
  }
  // Handed over last, because the scheme list above is still read through the local pointer. The
  // ship shares the source with later camouflage requests.
  ship.camo_source = std::move(source);
  ship.upgrade_name = request.selected_upgrade;
  ship.upgrade_options = request.upgrade_options;
  ship.component_alternatives = request.component_alternatives;
  ship.cameras = vehicle.camera_trajectories;

  if (request.load_splash) {
    // The splash boxes of the first hull part that has a splash file, with the hit locations that list them.
    for (const auto& part : model->hull_parts) {
      if (!part.splash) continue;
      const auto* locations = vehicle.hit_locations ? &*vehicle.hit_locations : nullptr;
      ship.splash = splash::build_splash_data(std::span<const std::uint8_t>(*part.splash), locations);
      if (ship.splash) ship.splash_box_groups = splash::group_splash_boxes_by_zone(ship.splash->boxes);
      // The search ends at the first part with a splash file, even if no splash data could be
      // built from it.
      break;
    }
  }
  return ship;
}

namespace {
armor_viewer_state::ShipLoadResult ship_load_result(const ShipLoadRequest& request) {
  // load_ship does not stop for an unknown ship; it sends the request with a null vehicle, and the
  // failure is reported from here through the usual channel.
  if (!request.vehicle || !request.assets) return std::unexpected(std::string("No vehicle found for param index"));
  return load_armor_ship(*request.vehicle, *request.assets, request);
}
}  // namespace

// Runs the given job, or the real load when the job is empty. Exceptions are turned into error
// results, so the poller gets a message with a reason and not merely an end marker.
armor_viewer_state::ShipLoadResult run_ship_load_job(const ShipLoadRequest& request, const ShipLoadJob& job) {
  try {
    return job ? job(request) : ship_load_result(request);
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("load-ship-model failed: {}", error.what()));
  } catch (...) {
    return std::unexpected(std::string("load-ship-model failed: unknown error"));
  }
}

void load_ship_model_thread(ShipLoadRequest request,
                            util::ui_channel::UiSender<armor_viewer_state::ShipLoadResult> results) {
  deliver(results, run_ship_load_job(request));
}

void load_armor_ship_assets_thread(ShipAssetsJob job,
                                   util::ui_channel::UiSender<armor_viewer_state::AssetsResult> results) {
  // Answers at once when there is no metadata, before the archive is opened. The metadata is moved
  // into the loader, so the job cannot be used for a second load.
  if (!job.metadata) {
    deliver(results, armor_viewer_state::AssetsResult(std::unexpected(std::string("GameMetadataProvider not loaded"))));
    return;
  }
  auto assets = mx::load_assets_bin(job.vfs, std::move(job.metadata));
  deliver(results, assets ? armor_viewer_state::AssetsResult(std::move(*assets))
                          : armor_viewer_state::AssetsResult(std::unexpected(assets.error().to_string())));
}

// Empties the pane, takes a snapshot of its choices and starts the load. The pane stays in the
// loading state with no ship until apply_loaded_ship sees an answer. The selected upgrade and the
// component choices are kept and go into the request.
void load_ship(armor_viewer_state::ArmorPane& pane, std::string_view param_index, std::string display_name,
               const armor_viewer_state::SharedShipAssets& assets, std::uint64_t hull_lod, ShipLoadJob job) {
  // Carries the hull setting over to the next ship: true only if every part was shown. An empty
  // map is skipped, because all_of would report true for it and overwrite the remembered choice.
  if (!pane.hull_part_visibility.empty()) {
    pane.hull_all_visible = std::all_of(pane.hull_part_visibility.begin(), pane.hull_part_visibility.end(),
                                        [](const auto& e) { return e.second; });
  }
  pane.hull_lod = hull_lod;
  pane.ship_param_index = std::string(param_index);
  pane.loading = true;
  pane.loaded.reset();

  auto& viewport = pane.viewport;
  viewport.meshes.clear();
  viewport.pick_meshes.clear();
  viewport.needs_redraw = true;
  pane.plate_tables.clear();
  pane.hull_mesh_ids.clear();
  pane.camera_ring_meshes.clear();
  pane.ship_center_meshes.clear();
  pane.hovered_plate.reset();
  pane.hover_highlight.reset();
  pane.group_visibility.clear();
  pane.plate_visibility.clear();
  pane.selected_camo.reset();
  pane.camo_texture_cache.clear();
  pane.pending_camo_decode.reset();
  // Dropping the worker along with the cache and the pending number keeps the previous ship's
  // camouflage textures from being used for the new one.
  pane.camo_worker.reset();
  pane.trajectories.clear();
  pane.splash_mode = false;
  pane.splash_result.reset();
  pane.splash_meshes.clear();
  pane.splash_box_meshes.clear();
  pane.splash_box_labels.clear();
  pane.splash_box_visibility.clear();
  // A hull or upgrade rebuild of the previous ship must not land in this one.
  pane.lod_results.reset();
  pane.upgrade_results.reset();

  // The request owns copies or shared pointers, so the thread never reads the pane while the
  // interface changes it. The option lists are also worked out here, before the thread starts.
  ShipLoadRequest request;
  request.param_index = std::string(param_index);
  request.display_name = std::move(display_name);
  request.vehicle = assets ? vehicle_by_index(*assets, param_index) : nullptr;
  if (request.vehicle) {
    request.component_alternatives = component_alternatives_of(*request.vehicle, pane.selected_upgrade);
    request.upgrade_options = ship_upgrade_options(*request.vehicle);
  }
  request.selected_upgrade = pane.selected_upgrade;
  request.component_choices = pane.component_choices;
  request.assets = assets;
  request.hull_lod = hull_lod;

  auto [sender, receiver] = util::ui_channel::ui_channel<armor_viewer_state::ShipLoadResult>();
  // The previous load's channel closes as its receiver is replaced.
  pane.load_results.emplace(std::move(receiver));
  start_job<armor_viewer_state::ShipLoadResult>(
      "load-ship-model",
      [request = std::move(request), job = std::move(job)] { return run_ship_load_job(request, job); },
      std::move(sender));
}

// Takes up a finished load and after it a finished hull update. Returns true only when a new ship
// was installed; a hull update alone returns false. A channel without messages is left in place
// for the next poll.
bool apply_loaded_ship(armor_viewer_state::ArmorPane& pane, PaneScene& scene, const util::ui_channel::GuiHandle& gui) {
  bool installed = false;
  if (pane.load_results) {
    auto messages = pane.load_results->drain(gui);
    if (!messages.empty()) {
      if (auto result = newest_result(messages)) {
        if (!*result) {
          common_log()->error("Failed to load ship armor: {}", result->error());
        } else {
          armor_viewer_state::LoadedArmorShip ship = std::move(**result);
          // Old visibility and undo entries name plates of the previous ship and are dropped
          // before the new groups are entered. New groups and hull parts start from the pane-wide
          // armor and hull settings.
          pane.group_visibility.clear();
          pane.plate_visibility.clear();
          pane.undo_stack.clear();
          pane.redo_stack.clear();
          for (const auto& entry : ship.zone_materials) {
            for (const auto& material : entry.materials) {
              pane.group_visibility[{entry.zone, material}] = pane.armor_all_visible;
            }
          }
          pane.hull_part_visibility.clear();
          for (const auto& [kind, names] : ship.hull_mesh_names) {
            for (const auto& name : names) pane.hull_part_visibility[name] = pane.hull_all_visible;
          }
          pane.splash_box_visibility.clear();
          scene.build_overlay_lines(pane, ship);
          const viewport_3d::CameraBounds bounds{ship.bounds_min, ship.bounds_max};
          // In the perspective view the saved orbit camera is framed as well, so that going back
          // to it does not show the previous ship's framing.
          viewport_3d::frame_camera(pane.viewport.camera, bounds);
          if (pane.camera_perspective && pane.saved_orbit_camera)
            viewport_3d::frame_camera(*pane.saved_orbit_camera, bounds);
          pane.viewport.needs_redraw = true;
          pane.loaded = std::move(ship);
          installed = true;
        }
      } else {
        common_log()->error("Failed to load ship armor: {}", "the load ended without a result");
      }
      // Reached after success, failure and a bare end marker alike, so the pane cannot stay in the
      // loading state once the job has ended.
      pane.loading = false;
      pane.load_results.reset();
    }
  }
  if (pane.lod_results) {
    auto messages = pane.lod_results->drain(gui);
    if (!messages.empty()) {
      if (auto result = newest_result(messages)) {
        if (!*result) {
          common_log()->error("Failed to reload hull LOD: {}", result->error());
        } else {
          // A decode still under way was composed over the old hull textures. Clearing the number
          // makes take_camo_results cache its textures without showing that composite;
          // ensure_camo_worker below asks again with the new hull.
          pane.pending_camo_decode.reset();
          if (pane.loaded) {
            armor_viewer_state::LodUpdate& update = **result;
            armor_viewer_state::LoadedArmorShip ship = std::move(*pane.loaded);
            // The ship is held outside the pane while the scene and the camouflage code work on
            // it, and pane.loaded is empty until it is moved back. Code called in between must use
            // the ship argument.
            pane.loaded.reset();
            ship.hull_meshes = std::move(update.hull_meshes);
            ship.hull_mesh_names = std::move(update.hull_mesh_names);
            ship.hull_textures = std::move(update.hull_textures);
            ship.lod = update.lod;
            ship.lod_count = update.lod_count;
            align_hull_visibility(pane.hull_part_visibility, ship.hull_mesh_names);
            // Comes before the rebuild, so a cached scheme is already composed when the meshes are
            // made. Otherwise the rebuild uses the composite at hand, and the decoded one follows
            // through take_camo_results.
            ensure_camo_worker(pane, ship);
            scene.rebuild_hull_meshes(pane, ship);
            pane.loaded = std::move(ship);
          }
        }
      } else {
        common_log()->error("Failed to reload hull LOD: {}", "the update ended without a result");
      }
      pane.lod_results.reset();
    }
  }
  return installed;
}

// Rebuilds the hull alone for another detail level; armor, zones and camouflage source are not
// part of the update. The names and textures are read before the meshes are moved out.
armor_viewer_state::LodResult update_ship_model(const ShipModelJob& job) {
  if (!job.vehicle || !job.assets) return std::unexpected(std::string("No vehicle found for param index"));
  auto model =
      mx::load_ship_model(*job.assets, *job.vehicle, model_options(job.upgrade, job.component_choices, job.lod));
  if (!model) return std::unexpected(failure_text(model.error()));
  auto hull = mx::build_hull_meshes(*model);
  if (!hull) return std::unexpected(failure_text(hull.error()));
  armor_viewer_state::LodUpdate update;
  update.hull_mesh_names = group_mesh_names_by_kind(*hull);
  update.lod_count = model_lod_count(*model);
  update.hull_textures = load_hull_textures(*model, *hull);
  update.hull_meshes = std::move(*hull);
  update.lod = job.lod;
  return update;
}

// Rebuilds armor and hull together, since another upgrade or component choice can change both. The
// component alternatives are looked up again because they belong to the upgrade. Any builder error
// abandons the whole result, so the old armor is never paired with a new hull.
armor_viewer_state::UpgradeResult generate_ship_model(const ShipModelJob& job) {
  if (!job.vehicle || !job.assets) return std::unexpected(std::string("No vehicle found for param index"));
  auto model =
      mx::load_ship_model(*job.assets, *job.vehicle, model_options(job.upgrade, job.component_choices, job.lod));
  if (!model) return std::unexpected(failure_text(model.error()));
  auto armor = mx::build_interactive_armor(*model);
  if (!armor) return std::unexpected(failure_text(armor.error()));
  auto tables = build_zone_tables(*armor);
  auto hull = mx::build_hull_meshes(*model);
  if (!hull) return std::unexpected(failure_text(hull.error()));
  armor_viewer_state::UpgradeRegeneration out;
  out.armor_meshes = std::move(*armor);
  out.zone_names = std::move(tables.zone_names);
  out.zone_materials = std::move(tables.zone_materials);
  out.zone_thicknesses = std::move(tables.zone_thicknesses);
  out.hull_mesh_names = group_mesh_names_by_kind(*hull);
  out.hull_textures = load_hull_textures(*model, *hull);
  out.hull_meshes = std::move(*hull);
  out.component_alternatives = component_alternatives_of(*job.vehicle, job.upgrade);
  out.upgrade_name = job.upgrade;
  return out;
}

namespace {

// Copies the pane's choices into the job on the calling thread. A vehicle that cannot be found
// stays null and comes back as an error result from the job.
ShipModelJob model_job(const armor_viewer_state::ArmorPane& pane, const armor_viewer_state::SharedShipAssets& assets,
                       std::string_view param_index, std::uint64_t lod) {
  ShipModelJob job;
  job.vehicle = assets ? vehicle_by_index(*assets, param_index) : nullptr;
  job.upgrade = pane.selected_upgrade;
  job.component_choices = pane.component_choices;
  job.assets = assets;
  job.lod = lod;
  return job;
}

}  // namespace

void start_model_update(armor_viewer_state::ArmorPane& pane, const armor_viewer_state::SharedShipAssets& assets,
                        std::string_view param_index, std::uint64_t lod) {
  // Stored at once and not when the job finishes, so an upgrade started meanwhile builds its hull
  // at the new level too.
  pane.hull_lod = lod;
  auto [sender, receiver] = util::ui_channel::ui_channel<armor_viewer_state::LodResult>();
  pane.lod_results.emplace(std::move(receiver));
  start_job<armor_viewer_state::LodResult>(
      "update-ship-model", [job = model_job(pane, assets, param_index, lod)] { return update_ship_model(job); },
      std::move(sender));
}

void start_model_generation(armor_viewer_state::ArmorPane& pane, const armor_viewer_state::SharedShipAssets& assets,
                            std::string_view param_index) {
  auto [sender, receiver] = util::ui_channel::ui_channel<armor_viewer_state::UpgradeResult>();
  // Replacing the receiver drops the answer of an earlier upgrade job, so with quick changes only
  // the last choice arrives.
  pane.upgrade_results.emplace(std::move(receiver));
  start_job<armor_viewer_state::UpgradeResult>(
      "generate-ship-model",
      [job = model_job(pane, assets, param_index, pane.hull_lod)] { return generate_ship_model(job); },
      std::move(sender));
}

namespace {

// Merges the new armor and hull into the loaded ship, which must be present. The pair and key sets
// are built first, because the tables they come from are moved into the ship further down.
void apply_upgrade(armor_viewer_state::ArmorPane& pane, armor_viewer_state::UpgradeRegeneration& update) {
  armor_viewer_state::LoadedArmorShip& ship = *pane.loaded;
  // Plate groups: drop pairs the new armor lacks, add its new pairs as shown.
  std::set<armor_viewer_state::PlateGroup> pairs;
  for (const auto& entry : update.zone_materials) {
    for (const auto& material : entry.materials) pairs.emplace(entry.zone, material);
  }
  std::erase_if(pane.group_visibility, [&](const auto& e) { return !pairs.contains(e.first); });
  // try_emplace leaves existing entries alone: a group the user has hidden stays hidden if the new
  // armor still has it.
  for (const auto& pair : pairs) pane.group_visibility.try_emplace(pair, true);
  std::set<armor_viewer_state::PlateKey> keys;
  for (const auto& zone : update.zone_thicknesses) {
    for (const auto& material : zone.materials) {
      for (const std::int32_t t : material.thicknesses) keys.insert({zone.zone, material.material, t});
    }
  }
  // Single plates are only pruned, not added. The key includes the thickness, so a plate that goes
  // from 19 to 25 loses its old entry.
  std::erase_if(pane.plate_visibility, [&](const auto& e) { return !keys.contains(e.first); });
  pane.undo_stack.clear();
  pane.redo_stack.clear();

  ship.armor_meshes = std::move(update.armor_meshes);
  ship.zone_names = std::move(update.zone_names);
  ship.zone_materials = std::move(update.zone_materials);
  ship.zone_thicknesses = std::move(update.zone_thicknesses);
  ship.hull_meshes = std::move(update.hull_meshes);
  ship.hull_mesh_names = std::move(update.hull_mesh_names);
  ship.component_alternatives = std::move(update.component_alternatives);
  ship.upgrade_name = std::move(update.upgrade_name);
  ship.hull_textures = std::move(update.hull_textures);
  // Runs after the names have been moved into the ship, so it must read them from there and not
  // from the update.
  align_hull_visibility(pane.hull_part_visibility, ship.hull_mesh_names);
}

}  // namespace

// Registers the wake context on the open channels, then drains them in a fixed order: load, hull
// update, upgrade, camouflage. Camouflage comes last so that its answers are judged against the
// pending number left by the earlier steps. The return value reports a newly installed ship only.
bool poll_pane_results(armor_viewer_state::ArmorPane& pane, PaneScene& scene, const util::ui_channel::GuiHandle& gui) {
  if (pane.load_results) pane.load_results->set_wake_context(gui);
  if (pane.lod_results) pane.lod_results->set_wake_context(gui);
  if (pane.upgrade_results) pane.upgrade_results->set_wake_context(gui);
  if (pane.camo_worker) pane.camo_worker->results.set_wake_context(gui);

  const bool installed = apply_loaded_ship(pane, scene, gui);

  if (pane.upgrade_results) {
    auto messages = pane.upgrade_results->drain(gui);
    if (!messages.empty()) {
      if (auto result = newest_result(messages)) {
        if (!*result) {
          tab_log()->error("Failed to reload hull upgrade: {}", result->error());
        } else {
          // As with a hull update, an awaited composite was made for the old textures, so its
          // number is withdrawn and the scheme requested again for the new hull.
          pane.pending_camo_decode.reset();
          if (pane.loaded) {
            apply_upgrade(pane, **result);
            armor_viewer_state::LoadedArmorShip ship = std::move(*pane.loaded);
            pane.loaded.reset();
            ensure_camo_worker(pane, ship);
            pane.loaded = std::move(ship);
          }
          // Called after the ship is back in the pane, because draw_overlays receives nothing but
          // the pane.
          scene.draw_overlays(pane);
        }
      } else {
        tab_log()->error("Failed to reload hull upgrade: {}", "the job ended without a result");
      }
      pane.upgrade_results.reset();
    }
  }
  take_camo_results(pane, scene, gui);
  return installed;
}

void poll_armor_pane_results(armor_viewer_state::ArmorViewerState& state, PaneScene& scene,
                             const util::ui_channel::GuiHandle& gui) {
  for (const armor_viewer_state::PaneId id : state.pane_ids()) {
    // An id without a pane is skipped.
    if (armor_viewer_state::ArmorPane* pane = state.pane(id)) poll_pane_results(*pane, scene, gui);
  }
}

}  // namespace quillhaven::armor_common::ship_loading
