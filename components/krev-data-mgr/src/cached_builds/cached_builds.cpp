#include "krev_data_mgr/cached_builds.hpp"

#include "krev_data_mgr/builds.hpp"

#include <system_error>

namespace krev_data_mgr {

bool has_cached_build_metadata(const std::filesystem::path& cache_root, std::string_view build_folder) {
  // Entries are copied from the remote index, so a folder text is joined only when it names one folder.
  if (!is_plain_dir_name(build_folder)) return false;
  std::error_code error;
  const auto path = cache_root / std::filesystem::path(build_folder) / "metadata.toml";
  // Like a metadata query, a link is followed: a dangling one counts as missing.
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

}  // namespace krev_data_mgr
