#pragma once
// Where the program keeps its data. Computed afresh on every call; nothing here creates folders.

#include "qh_platform/data_folder.hpp"

#include <filesystem>
#include <optional>

namespace quillhaven_config {

// "<user data root>/Quillhaven/data", or none when no data root can be found.
std::optional<std::filesystem::path> app_data_dir(const qh_platform::EnvLookup& env = qh_platform::process_env());

// "quillhaven.db" in app_data_dir, or in the current folder when there is none.
std::filesystem::path database_path(const qh_platform::EnvLookup& env = qh_platform::process_env());

}  // namespace quillhaven_config
