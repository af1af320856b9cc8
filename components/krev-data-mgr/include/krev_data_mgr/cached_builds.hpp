#pragma once
// Whether a dumped game build is still in the cache: the check of the cached builds keeps only the
// builds-index entries whose folder holds the build's metadata file.

#include <filesystem>
#include <string_view>

namespace krev_data_mgr {

// True when `cache_root` / `build_folder` / "metadata.toml" exists (of any kind); every file-system
// error counts as false. `build_folder` is the builds-index entry's folder text; one that is not a plain
// folder name (is_plain_dir_name) is false.
bool has_cached_build_metadata(const std::filesystem::path& cache_root, std::string_view build_folder);

}  // namespace krev_data_mgr
