#pragma once
// The game's icons for the minimap, one key-to-picture set per group, decoded and resized once to the
// size at which they are drawn. The loaders never fail: what is missing is left out.

#include "dovuzeruro/data/vfs.hpp"
#include "krev_minimap_renderer/assets/image.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace krev_minimap_renderer::assets {

using dovuzeruro::data::BuildVfs;

// Key to picture (straight-alpha RGBA in the file's own colours); a key stored again replaces its picture.
using IconSet = std::map<std::string, RgbaImage, std::less<>>;

enum class RibbonDirKind : std::uint8_t { Ribbons, SubRibbons };

// The SVG document fitted into side x side, cropped to what it draws; a document that draws nothing
// gives a transparent square. Nothing for bytes that are no SVG. External references are never loaded.
[[nodiscard]] std::optional<RgbaImage> rasterize_svg_icon(std::span<const std::uint8_t> svg, std::uint32_t side);

// The file at a VFS path decoded; nothing when unreadable, empty or undecodable.
[[nodiscard]] std::optional<RgbaImage> load_vfs_image(const BuildVfs& path);

IconSet load_minimap_ship_icons(const BuildVfs& vfs);
IconSet load_minimap_plane_icons(const BuildVfs& vfs);
IconSet load_minimap_building_icons(const BuildVfs& vfs);
IconSet load_minimap_consumable_icons(const BuildVfs& vfs);
IconSet load_minimap_ribbon_icons(const BuildVfs& vfs, RibbonDirKind kind);
IconSet load_minimap_powerup_icons(const BuildVfs& vfs, std::uint32_t side);
IconSet load_minimap_death_cause_icons(const BuildVfs& vfs, std::uint32_t side);
IconSet load_minimap_crew_skill_icons(const BuildVfs& vfs, std::uint32_t side);
IconSet load_minimap_signal_flag_icons(const BuildVfs& vfs, std::uint32_t side);
IconSet load_minimap_modernization_icons(const BuildVfs& vfs, std::uint32_t side);

}  // namespace krev_minimap_renderer::assets
