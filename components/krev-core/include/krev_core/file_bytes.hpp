#pragma once
// A whole file read into memory with one sized read (plus whatever it grew by meanwhile).

#include <cstdint>
#include <filesystem>
#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "krev_core/default_init_allocator.hpp"

namespace krev_core {

// Null when the file cannot be opened or a read fails.
std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);

// The whole file as text (bytes unchanged), read as read_file_contents reads it, or the error of the failing
// call (a folder gives EISDIR).
[[nodiscard]] std::expected<std::string, std::error_code> read_file_text(const std::filesystem::path& path);

// Bytes whose growth leaves them uninitialised: a buffer that one read is about to fill is not zeroed first.
using FileContents = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

// The whole file, read by its size in one call, or the error of the failing call (a folder gives EISDIR).
// A file that grows while it is read gives the bytes up to its size when the read began.
[[nodiscard]] std::expected<FileContents, std::error_code> read_file_contents(const std::filesystem::path& path);
// The same for a path already in the system's form, which spares a small read building a path object.
[[nodiscard]] std::expected<FileContents, std::error_code> read_file_contents(const char* path);

}  // namespace krev_core
