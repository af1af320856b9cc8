#pragma once
// The raw icon files that a build's game data keeps for the user interface: the ship-class minimap icons,
// the ribbon and sub-ribbon icons and the nation flags. Nothing here decodes a picture.

#include "dovuzeruro/data/vfs.hpp"
#include "dovuzeruro/game_params/icons.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "krev_core/game_version.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillhaven::data::game_data {

// One icon file as read from a build's file system: its game path (no leading "/") and its bytes.
struct IconFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};
using SharedIconFile = std::shared_ptr<const IconFile>;

using ShipIconMap = std::unordered_map<dovuzeruro::game_params::Species, SharedIconFile>;
using RibbonIconMap = std::unordered_map<std::string, SharedIconFile>;  // by file stem

using dovuzeruro::game_params::AssetIconKind;
// The first folder of an icon kind that the build has.
std::optional<dovuzeruro::data::VirtualPath> asset_icon_dir(AssetIconKind kind,
                                                            const dovuzeruro::data::VirtualPath& vfs);

// The plain minimap icon of each of the six ship classes that the build carries.
ShipIconMap load_ship_icons(const dovuzeruro::data::VirtualPath& vfs, std::optional<krev_core::GameVersion> version);

// Every file of the kind's folder under its stem; of two files with one stem the one listed later wins.
RibbonIconMap load_ribbon_icons(const dovuzeruro::data::VirtualPath& vfs, AssetIconKind dir,
                                std::optional<krev_core::GameVersion> version);

// The tiny flag of `nation`; none when it is missing, unreadable or empty. Logs nothing.
std::optional<SharedIconFile> load_nation_flag(const dovuzeruro::data::VirtualPath& vfs, std::string_view nation);

// The flag of every nation that one of the build's ships belongs to, under the nation's name, and the
// silhouette of every ship, under the ship's index; what the build lacks is left out.
RibbonIconMap load_nation_flags(const dovuzeruro::data::VirtualPath& vfs,
                                const dovuzeruro::game_params::GameMetadataProvider& params);
RibbonIconMap load_silhouette_icons(const dovuzeruro::data::VirtualPath& vfs,
                                    const dovuzeruro::game_params::GameMetadataProvider& params);

// The stem of a file name: the name without its last extension; ".." and names whose only dot leads keep
// the whole name.
std::string_view file_stem(std::string_view name);

}  // namespace quillhaven::data::game_data
