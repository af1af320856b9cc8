#pragma once
// The frame's reading of an outside text: the version of a cached build record.

#include "krev_core/game_version.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quillhaven::app::task_results {

// A cached build as the data repository lists it.
struct BuildRecord {
  std::uint32_t build = 0;
  std::string version;  // "major.minor.patch"
};

// The version of a build record; none when the major part is not a number or the build is 0. Missing or
// unreadable minor and patch parts count as 0; parts after the third are ignored.
std::optional<krev_core::GameVersion> parse_version_triplet(BuildRecord record);

}  // namespace quillhaven::app::task_results
