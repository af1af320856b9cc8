#pragma once
// The game version of a cached build entry, as the cache lists and the download dialog give it.

#include "krev_core/game_version.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillhaven::data::game_data_cache {

// The game version of a cached build from its version text ("major.minor.patch"): the major part must
// be a number, a missing or unreadable minor or patch counts as 0; white space around a part and one leading
// "+" are accepted. None for build 0.
std::optional<krev_core::GameVersion> cache_entry_version(std::string_view version_text, std::uint32_t build);

}  // namespace quillhaven::data::game_data_cache
