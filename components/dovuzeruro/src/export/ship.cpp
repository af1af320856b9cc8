/*
 * Builds a ShipModel in stages that each feed the next: the asset database bytes, the hull parts
 * found in the ship's directory, the mounts of the chosen hull upgrade, the turrets for those
 * mounts, and last the misc parts. A ShipAssets from load_assets_bin is the shared, read-only
 * input; load_ship_model only works out the ship's names and hands over to build_ship_model. The
 * finished model carries the raw asset bytes and a copy of the export options, so a later export
 * needs nothing but the model.
 */
#include "dovuzeruro/export/ship.hpp"

#include "export/ship_rules.hpp"
#include "export/ship_steps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace dovuzeruro::model_export {

using krev_core::ErrorReport;

namespace detail {

// Keeps the typed error beside its text, so callers can still add their own context on top.
ErrorReport vfs_error_report(const data::VfsError& error) { return ErrorReport::from(error, error.to_string()); }

// `open_message` becomes the context only when opening fails. A read that breaks off part-way
// returns the file system's error alone, and the bytes read so far are dropped.
std::expected<std::vector<std::uint8_t>, ErrorReport> read_game_file(const GamePath& root, std::string_view path,
                                                                     std::string_view open_message) {
  const auto file = root.join(path);
  if (!file) return std::unexpected(vfs_error_report(file.error()).context("VFS path error"));
  auto reader = file->open_file();
  if (!reader) return std::unexpected(vfs_error_report(reader.error()).context(std::string(open_message)));
  std::vector<std::uint8_t> bytes;
  if (auto read = reader->read_to_end(bytes); !read) return std::unexpected(vfs_error_report(read.error()));
  return bytes;
}

// Goes through the whole path table. The suffix test comes first because the full path is built
// only for names that pass it. The names returned have lost the suffix, the paths have not.
std::vector<ResourceFile> find_files_in_dir(const data::AssetsBin& assets, const data::PathIdIndex& path_index,
                                            std::string_view dir, std::string_view suffix) {
  // The slash on either side makes `dir` match whole path components only: "AB" matches
  // "x/AB/y.visual" but not "x/ABC/y.visual". The match may sit at any depth, so files in
  // subfolders of `dir` are found too.
  const std::string folder = fmt::format("/{}/", dir);
  std::vector<ResourceFile> found;
  const auto& entries = assets.path_entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].name.ends_with(suffix)) continue;
    std::string full = assets.full_path(i, path_index);
    if (full.find(folder) == std::string::npos) continue;
    found.push_back({entries[i].name.substr(0, entries[i].name.size() - suffix.size()), std::move(full)});
  }
  // Sorting by name makes the part order independent of the table order; files that share a name
  // stay in table order.
  std::ranges::stable_sort(found, {}, &ResourceFile::name);
  return found;
}

}  // namespace detail

namespace {

// The ship's .splash file beside its hull geometry; nothing when it is missing or cannot be read whole.
std::optional<std::vector<std::uint8_t>> read_splash(const GamePath& root, std::string_view geometry_path) {
  // "a/b.geometry" leads to "a/b.splash"; a path with another ending has no splash counterpart to
  // look for.
  constexpr std::string_view kSuffix = ".geometry";
  if (!geometry_path.ends_with(kSuffix)) return std::nullopt;
  const auto file = root.join(std::string(geometry_path.substr(0, geometry_path.size() - kSuffix.size())) + ".splash");
  if (!file) return std::nullopt;
  auto reader = file->open_file();
  if (!reader) return std::nullopt;
  return detail::read_all_or_nothing(*reader);
}

// A visual that cannot be resolved is skipped with a warning, but one that resolves and then fails
// to parse, or whose geometry cannot be found or read, ends the whole load. The list can therefore
// come back empty without an error when every candidate was skipped.
std::expected<std::vector<ModelPart>, ErrorReport> load_hull_parts(const ShipAssets& ship_assets,
                                                                   const data::AssetsBin& assets,
                                                                   const data::PathIdIndex& index,
                                                                   std::string_view ship_dir) {
  const auto candidates = detail::find_files_in_dir(assets, index, ship_dir, ".visual");
  if (candidates.empty()) {
    return std::unexpected(ErrorReport::from(ExportError::no_visual_files(std::string(ship_dir)),
                                             fmt::format("No .visual files found for '{}'.", ship_dir)));
  }
  std::vector<ModelPart> parts;
  for (const auto& candidate : candidates) {
    const std::string file = candidate.name + ".visual";
    const auto record = models::resolve_model_visual(assets, file, index);
    if (!record) {
      detail::warn(fmt::format("Warning: skipping '{}': {}", file, record.error().to_string()));
      continue;
    }
    auto visual = models::VisualPrototype::parse(*record);
    if (!visual) {
      return std::unexpected(
          ErrorReport::from(visual.error(), visual.error().to_string()).context("Failed to parse VisualPrototype"));
    }
    // The index maps a path id to a position in the path table, which full_path turns into the
    // file's path. The geometry is thus found through the visual's own reference, not by a name
    // derived from the visual.
    const auto geometry_entry = index.find(visual->merged_geometry_path_id);
    if (geometry_entry == index.end()) {
      return std::unexpected(ErrorReport(fmt::format("Could not resolve mergedGeometryPathId 0x{:016X} for {}",
                                                     visual->merged_geometry_path_id, candidate.name)));
    }
    const std::string geometry_path = assets.full_path(geometry_entry->second, index);
    auto geometry = detail::read_game_file(ship_assets.vfs, geometry_path,
                                           fmt::format("Could not open geometry: {}", geometry_path));
    if (!geometry) return std::unexpected(std::move(geometry.error()));
    // The geometry stays as raw bytes here and is parsed at export. A missing splash file leaves
    // its field empty and does not fail the part.
    parts.push_back(
        {candidate.name, std::move(*visual), std::move(*geometry), read_splash(ship_assets.vfs, geometry_path)});
  }
  return parts;
}

}  // namespace

std::expected<data::SharedBytes, ErrorReport> read_assets_bin(const GamePath& vfs_root) {
  const auto file = vfs_root.join("content/assets.bin");
  if (!file) return std::unexpected(detail::vfs_error_report(file.error()).context("VFS path error"));
  auto reader = file->open_file();
  if (!reader) {
    return std::unexpected(
        detail::vfs_error_report(reader.error()).context("Could not find content/assets.bin in VFS"));
  }
  // The file system's own bytes (a package mapping, an inflated buffer), shared rather than copied.
  return reader->content();
}

// The bytes are not parsed here, so a malformed database is reported by build_ship_model, not by
// this call. `provider` may be null: models built from the result then have no looked-up display
// name and no camo schemes.
std::expected<std::shared_ptr<const ShipAssets>, ErrorReport> load_assets_bin(
    const GamePath& vfs_root, std::shared_ptr<const game_params::GameMetadataProvider> provider) {
  auto bytes = read_assets_bin(vfs_root);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::make_shared<const ShipAssets>(
      ShipAssets{std::move(*bytes), vfs_root, std::move(provider), CamoCatalogue::load(vfs_root)});
}

// The names come from the first parameter, in the provider's order, that is a vehicle whose model
// path contains the ship directory. Without a provider or a match they keep the blank values set
// here, and the build goes on.
std::expected<ShipModel, ErrorReport> load_ship_model(const ShipAssets& assets, const game_params::Vehicle& vehicle,
                                                      const ShipModelOptions& options) {
  if (!vehicle.model_path) return std::unexpected(ErrorReport("Vehicle has no model_path"));
  ShipNames names{detail::ship_dir_of(*vehicle.model_path), {}, std::nullopt};
  if (assets.provider) {
    for (const auto& param : assets.provider->params()) {
      const auto* other = std::get_if<game_params::Vehicle>(&param->data);
      if (!other || !other->model_path || other->model_path->find(names.ship_dir) == std::string::npos) continue;
      names.param_index = param->index;
      names.display_name = assets.provider->localized_param_name(*param);
      break;
    }
  }
  return build_ship_model(assets, std::move(names), vehicle, options);
}

// The parsed database and its path index live only for this call; the model takes the shared
// bytes, which export_ship_glb parses again.
std::expected<ShipModel, ErrorReport> build_ship_model(const ShipAssets& assets, ShipNames names,
                                                       const game_params::Vehicle& vehicle,
                                                       const ShipModelOptions& options) {
  const auto parsed = data::AssetsBin::parse(assets.assets_bin.span());
  if (!parsed) {
    return std::unexpected(
        ErrorReport::from(parsed.error(), parsed.error().to_string()).context("Failed to parse assets.bin"));
  }
  const data::AssetsBin& bin = *parsed;
  const auto index = bin.build_path_id_index();

  auto hull_parts = load_hull_parts(assets, bin, index, names.ship_dir);
  if (!hull_parts) return std::unexpected(std::move(hull_parts.error()));

  // A vehicle without config data, or a request that matches no upgrade, leaves this list empty;
  // the ship is then built with no mounts and no error.
  std::vector<game_params::Mount> mounts;
  if (vehicle.config_data) {
    if (const auto* upgrade = detail::choose_hull_upgrade(vehicle.config_data->hull_upgrades, options.hull_upgrade)) {
      mounts = detail::collect_mounts(upgrade->second, options.component_choices);
    }
  }
  // The order matters: the turrets are placed against the loaded hull parts, and the misc parts
  // need both the hull parts and the finished turrets. All of these are moved from in the return
  // below, so steps that read them belong before it.
  auto turrets = detail::place_turrets(assets.vfs, bin, index, *hull_parts, mounts);
  auto misc =
      detail::place_misc_parts(assets.vfs, bin, index, names.ship_dir, *hull_parts, turrets.models, turrets.turrets);
  // The schemes depend on the provider; a missing catalogue is passed on as null. `names` is still
  // read here, so it may be moved only afterwards.
  auto schemes = assets.provider ? assemble_camo_schemes(assets.camo_catalogue ? &*assets.camo_catalogue : nullptr,
                                                         *assets.provider, names.ship_dir)
                                 : std::vector<CamoScheme>{};

  return ShipModel{
      .hull_parts = std::move(*hull_parts),
      .turret_models = std::move(turrets.models),
      .turrets = std::move(turrets.turrets),
      .misc_models = std::move(misc.models),
      .misc_parts = std::move(misc.parts),
      .names = std::move(names),
      .camo_schemes = std::move(schemes),
      .hull_upgrade = options.hull_upgrade,
      .camo = options.camo,
      .texture_request = options.texture_request,
      .component_choices = options.component_choices,
      .lod = options.lod,
      .textures = options.textures,
      .keep_cracks = options.keep_cracks,
      .contents = options.contents,
      .vfs = assets.vfs,
      .assets_bin = assets.assets_bin,
      .hull_armor = vehicle.armor,
      .hit_locations = vehicle.hit_locations,
  };
}

}  // namespace dovuzeruro::model_export
