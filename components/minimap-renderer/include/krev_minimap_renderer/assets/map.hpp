#pragma once
// A map's space size from its space.settings, and its 768 x 768 minimap picture made of the water
// and land pictures; plus the two small readers every minimap asset loader uses.

#include "dovuzeruro/data/vfs.hpp"
#include "krev_minimap_renderer/assets/image.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krev_minimap_renderer::assets {

using dovuzeruro::data::BuildVfs;

inline constexpr std::uint32_t kMapImageSide = 768;

using krev_minimap_renderer::RgbImage;

// What space.settings says; the space size is the side, in world units, of the square the minimap shows.
struct SpaceSettings {
  std::int32_t min_x = 0;
  std::int32_t max_x = 0;
  std::int32_t min_y = 0;
  std::int32_t max_y = 0;
  double chunk_size = 100.0;
  std::int32_t space_size = 0;
};

// The map's folder name: the name less a leading "spaces/", folders below it kept. Nothing when a part
// between the "/" is empty, "." or "..", or holds "\\", ":" or a control character, so a name from a
// replay never leads out of the maps folder.
[[nodiscard]] std::optional<std::string> map_folder_name(std::string_view map_name);

// The settings of a space.settings document; nothing for bad XML or a missing or bad bound. A space
// size of 0 or less counts as none: every transform divides by it.
[[nodiscard]] std::optional<SpaceSettings> parse_space_settings(std::string_view bytes);

// The whole file at a VFS path (forward slashes, relative to the root); nothing when it cannot be
// joined, opened or read, or is empty.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_game_file(const BuildVfs& vfs, std::string_view path);
// That file decoded; nothing when unreadable or undecodable.
[[nodiscard]] std::optional<RgbaImage> load_game_image(const BuildVfs& vfs, std::string_view path);

// The map's space size; nothing when its settings are missing or bad. Logged under krev_minimap_renderer::assets.
[[nodiscard]] std::optional<std::int32_t> load_map_metadata(std::string_view map_name, const BuildVfs& vfs);
// The map picture (RGB, 768 x 768), land over water; nothing when neither picture loads.
[[nodiscard]] std::optional<RgbImage> load_minimap_image(std::string_view map_name, const BuildVfs& vfs);

}  // namespace krev_minimap_renderer::assets
