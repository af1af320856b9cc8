#pragma once
// Whole-file reads.

#include <filesystem>
#include <optional>
#include <string>

namespace qh_platform {

// The file's bytes; none when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace qh_platform
