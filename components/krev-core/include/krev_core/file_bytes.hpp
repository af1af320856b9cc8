#pragma once
// A whole file read into memory with one sized read (plus whatever it grew by meanwhile).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace krev_core {

// Null when the file cannot be opened or a read fails.
std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);

}  // namespace krev_core
