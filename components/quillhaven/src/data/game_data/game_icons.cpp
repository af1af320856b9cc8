/*
 * Reads icon files from a build's virtual file system into maps keyed by ship species, file stem,
 * nation or ship index. The loaders find a file through an icon request or a folder listing, and
 * read_icon then turns it into shared, immutable bytes. An icon that cannot be found or read
 * leaves its key out instead of failing the load, so callers have to cope with partial and empty
 * maps.
 */
#include "quillhaven/data/game_data/game_icons.hpp"

#include "dovuzeruro/game_params/icons.hpp"
#include "krev_core/log_span.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"

#include <spdlog/spdlog.h>

#include <array>
#include <variant>

namespace quillhaven::data::game_data {
namespace {

namespace gp = dovuzeruro::game_params;
using dovuzeruro::data::VirtualPath;

constexpr std::string_view kTarget = "quillhaven::data::krev_data";

// Opens `file` again through the build's root by its path text and reads it whole; none on any failure.
std::optional<SharedIconFile> read_icon(const VirtualPath& vfs, const VirtualPath& file) {
  const std::string_view path = file.as_str();
  auto joined = vfs.join(path);
  if (!joined) return std::nullopt;
  auto bytes = joined->read_bytes();
  if (!bytes) return std::nullopt;
  return std::make_shared<const IconFile>(IconFile{std::string(path), std::move(*bytes)});
}

std::string version_text(const std::optional<krev_core::GameVersion>& version) {
  return version ? version->debug_string() : "None";
}

}  // namespace

// Candidates are tried in the order the kind lists them, and the first that is a directory wins.
// The is_dir query can itself fail, so both its success and its value are tested.
std::optional<VirtualPath> asset_icon_dir(AssetIconKind kind, const VirtualPath& vfs) {
  for (const auto& candidate : kind.candidate_dirs()) {
    auto dir = vfs.join(candidate);
    if (!dir) continue;
    const auto is_dir = dir->is_dir();
    if (is_dir && *is_dir) return std::move(*dir);
  }
  return std::nullopt;
}

// Cuts at the last dot only: "a.b.png" gives "a.b". A name whose single dot comes first, such as
// ".png", is kept whole, and ".." needs its own test because its last dot is at position 1 and
// would leave ".".
std::string_view file_stem(std::string_view name) {
  if (name == "..") return name;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

ShipIconMap load_ship_icons(const VirtualPath& vfs, std::optional<krev_core::GameVersion> /*version*/) {
  krev_core::logging::log_span(kTarget, "load_ship_icons");
  // A species missing from this list gets no entry in the map, so a new ship class has to be added
  // here.
  static constexpr std::array kClasses{gp::Species::AirCarrier, gp::Species::Battleship, gp::Species::Cruiser,
                                       gp::Species::Destroyer,  gp::Species::Submarine,  gp::Species::Auxiliary};
  ShipIconMap icons;
  for (const auto species : kClasses) {
    const gp::IconRequest request{gp::IconRequest::MinimapShip{species, gp::MinimapVisibility::Visible}};
    const auto file = gp::read_icon_file(request, vfs);
    if (!file) continue;
    if (auto icon = read_icon(vfs, *file)) icons.emplace(species, std::move(*icon));
  }
  return icons;
}

RibbonIconMap load_ribbon_icons(const VirtualPath& vfs, AssetIconKind dir,
                                std::optional<krev_core::GameVersion> version) {
  krev_core::logging::log_span(kTarget, "load_ribbon_icons",
                               {{"dir", dir.debug_string()}, {"version", version_text(version)}});
  auto logger = krev_core::logging::get(kTarget);
  RibbonIconMap icons;
  const auto folder = asset_icon_dir(dir, vfs);
  if (!folder) return icons;
  auto entries = folder->read_dir();
  if (!entries) {
    logger->error("failed to get directory entries");
    return icons;
  }
  for (const auto& entry : *entries) {
    const std::string_view name = entry.file_name();
    if (name.empty()) continue;
    const std::string_view stem = file_stem(name);
    // The stem becomes the map key, so a name that is not valid UTF-8 is skipped before its file
    // is read.
    if (!krev_core::is_valid_utf8(stem)) continue;
    // Files that differ only in extension share a key, and the one listed later replaces the
    // earlier.
    if (auto icon = read_icon(vfs, entry)) icons.insert_or_assign(std::string(stem), std::move(*icon));
  }
  return icons;
}

RibbonIconMap load_nation_flags(const VirtualPath& vfs, const gp::GameMetadataProvider& params) {
  RibbonIconMap flags;
  for (const auto& param : params.params()) {
    if (!param || param->nation.empty() || !std::holds_alternative<gp::Vehicle>(param->data)) continue;
    // Many ships share a nation, so a flag already loaded is not read again. A nation whose flag
    // failed is not remembered and is tried again at its next ship.
    if (flags.contains(param->nation)) continue;
    if (auto flag = load_nation_flag(vfs, param->nation)) flags.emplace(param->nation, std::move(*flag));
  }
  return flags;
}

RibbonIconMap load_silhouette_icons(const VirtualPath& vfs, const gp::GameMetadataProvider& params) {
  RibbonIconMap silhouettes;
  for (const auto& param : params.params()) {
    if (!param || param->index.empty() || !std::holds_alternative<gp::Vehicle>(param->data)) continue;
    // The request refuses an index that is not one file name.
    const auto file = gp::read_icon_file(gp::IconRequest{gp::IconRequest::Silhouette{param->index}}, vfs);
    if (!file) continue;
    // An empty file counts as no silhouette, the same rule load_nation_flag applies to flags.
    if (auto icon = read_icon(vfs, *file); icon && !(*icon)->bytes.empty()) {
      silhouettes.insert_or_assign(param->index, std::move(*icon));
    }
  }
  return silhouettes;
}

// Looks up a single flag and gives none for a missing, unreadable or empty file, so a returned
// icon has bytes. load_nation_flags calls it once for each nation it still lacks.
std::optional<SharedIconFile> load_nation_flag(const VirtualPath& vfs, std::string_view nation) {
  const auto file = gp::read_icon_file(gp::IconRequest{gp::IconRequest::NationFlag{nation}}, vfs);
  if (!file) return std::nullopt;
  auto icon = read_icon(vfs, *file);
  if (!icon || (*icon)->bytes.empty()) return std::nullopt;
  return icon;
}

}  // namespace quillhaven::data::game_data
