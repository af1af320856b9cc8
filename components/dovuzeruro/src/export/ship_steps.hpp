#pragma once
// The steps of build_ship_model that place turrets and misc parts, shared between its source files.

#include "dovuzeruro/export/ship.hpp"

#include <krev_core/error_report.hpp>

#include <span>
#include <string_view>
#include <vector>

namespace dovuzeruro::model_export::detail {

krev_core::ErrorReport vfs_error_report(const data::VfsError& error);

// The bytes of a game file: "VFS path error" when the path cannot be formed, `open_message` over the
// open error, the read error itself.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> read_game_file(
    const GamePath& root, std::string_view path, std::string_view open_message);

// The entries whose name ends with `suffix` and whose full path has a folder named `dir`, sorted by
// name (stably, so equal names keep table order).
std::vector<ResourceFile> find_files_in_dir(const data::AssetsBin& assets, const data::PathIdIndex& path_index,
                                            std::string_view dir, std::string_view suffix);

struct TurretPlacement {
  std::vector<ModelPart> models;
  std::vector<TurretInstance> turrets;
};

TurretPlacement place_turrets(const GamePath& vfs_root, const data::AssetsBin& assets,
                              const data::PathIdIndex& path_index, std::span<const ModelPart> hull_parts,
                              std::span<const game_params::Mount> mounts);

struct MiscPlacement {
  std::vector<ModelPart> models;
  std::vector<MiscPart> parts;
};

MiscPlacement place_misc_parts(const GamePath& vfs_root, const data::AssetsBin& assets,
                               const data::PathIdIndex& path_index, std::string_view ship_dir,
                               std::span<const ModelPart> hull_parts, std::span<const ModelPart> turret_models,
                               std::span<const TurretInstance> turrets);

}  // namespace dovuzeruro::model_export::detail
