#pragma once
// A file that only holds disk room: allocated, never written, given back when that room is needed. The file
// is only ever a regular single-link file of this user holding zeros, so neither a link's target nor a file
// holding data is ever touched through its name.

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace qh_platform {

// Makes `path` a reserve of `bytes` where its disk has at least `spare_bytes` free after it; a part of a
// reserve is never left. An error names why none is kept (std::errc::file_exists: something else has the
// name; std::errc::no_space_on_device: too little room); a read-only disk keeps none without an error.
std::error_code keep_reserve(const std::filesystem::path& path, std::uint64_t bytes, std::uint64_t spare_bytes);

// Gives a reserve's room back (its length goes to 0); false when `path` is no reserve holding room.
bool release_reserve(const std::filesystem::path& path);

}  // namespace qh_platform
