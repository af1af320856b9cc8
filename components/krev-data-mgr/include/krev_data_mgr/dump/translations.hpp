#pragma once
// The two steps of a dump that keep what a replay needs beside the game files: the installation's message
// catalogues and the build's constants document.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/constants/source.hpp"

namespace krev_data_mgr::dump {

// Stores every catalogue of `game_dir`/bin/<build>/res/texts/<lang>/LC_MESSAGES/global.mo and records it in
// `derived` (plus a Zstandard copy of the English one). A missing texts folder is a warning, not a failure.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> store_translations(
    const std::filesystem::path& game_dir, std::uint32_t build, const std::filesystem::path& cas_root,
    std::map<std::string, std::string>& derived);

// Asks `source` for the build's constants and writes them pretty-printed to `build_dir`/constants.json.
// Never fails: a missing document or a failed write is a logged warning.
void write_constants_json(const std::filesystem::path& build_dir, std::uint32_t build, std::string_view version,
                          constants::ConstantsSource& source);

// The pretty JSON form of constants.json: two-space indent, members in document order, no final line break.
std::string pretty_constants_json(const constants::ConstantsDocument& document);

}  // namespace krev_data_mgr::dump
