#pragma once
// A whole file read into memory with one sized read (plus whatever it grew by meanwhile).

#include <cstdint>
#include <filesystem>
#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace krev_core {

// Null when the file cannot be opened or a read fails.
std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);

// The whole file as text (bytes unchanged), or the error of the failing call (a folder gives EISDIR).
[[nodiscard]] std::expected<std::string, std::error_code> read_file_text(const std::filesystem::path& path);

}  // namespace krev_core
