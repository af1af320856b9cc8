#pragma once
// What the game data builders need for builds dumped into the game-data store: the version of a dump's
// folder text, and the game-parameter override archive that makes the next load of a rebuilt dump fast.

#include "dovuzeruro/game_params/types.hpp"
#include "krev_core/game_version.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace quillhaven::data::game_data {

// The file name of the game-parameter override archive in a dump's writable override folder.
inline constexpr std::string_view GAME_PARAMS_OVERRIDE_FILE = "game_params.rkyv";

// "major[.minor[.patch]]" with the given build: the first part must be a number, a missing or unreadable
// minor or patch counts as 0, further parts are ignored.
std::optional<krev_core::GameVersion> parse_dump_version(std::string_view text, std::uint32_t build);

// The store's writable path for a file of the dump's override folder (creating the folder), or none.
using DumpOverridePath = std::function<std::optional<std::filesystem::path>(std::string_view file_name)>;

// Writes the cache archive of `params` as the dump's override, through a temporary sibling renamed over
// the target. Failures are logged; the loaded parameters are never affected.
void write_game_params_override(const DumpOverridePath& dump,
                                const std::vector<dovuzeruro::game_params::Param>& params);

}  // namespace quillhaven::data::game_data
