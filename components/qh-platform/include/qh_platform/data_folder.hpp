#pragma once
// The per-user folder where programs keep their data.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qh_platform {

// Reads an environment variable; injectable so tests need not touch the process environment.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup process_env();

// APPDATA when set (even empty); otherwise XDG_DATA_HOME; otherwise ~/.local/share. None when no variable helps.
std::optional<std::filesystem::path> user_data_root(const EnvLookup& env = process_env());

// Creates `dir` and its missing parents with mode 0700 (owner only).
bool create_private_dir(const std::filesystem::path& dir);

}  // namespace qh_platform
