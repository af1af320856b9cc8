#pragma once
// Opening an installed game build's files: its index and package archives joined with the
// prototypes of content/assets.bin, as one file system.

#include "dovuzeruro/data/vfs.hpp"

#include <krev_core/error_report.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

namespace dovuzeruro::data {

// The root of build `build` of the game installed in `game_folder`: every bin/<build>/idx/*.idx
// over res_packages/, and unless `idx_only`, the overlay of that with content/assets.bin. An index
// file that does not parse is reported on stderr and left out.
[[nodiscard]] std::expected<VirtualPath, krev_core::ErrorReport> build_game_vfs(
    const std::filesystem::path& game_folder, std::uint32_t build, bool idx_only);

// The build numbers installed: directories (not links) in bin/ whose names are unsigned 32-bit
// decimal numbers, ascending.
[[nodiscard]] std::expected<std::vector<std::uint32_t>, krev_core::ErrorReport> find_game_builds(
    const std::filesystem::path& game_folder);

}  // namespace dovuzeruro::data
