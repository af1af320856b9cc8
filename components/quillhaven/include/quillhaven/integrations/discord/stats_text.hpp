#pragma once
// The statistics message of a Discord battle post: the outcome, map, mode and date, then both teams'
// players as fixed-width tables in a code block.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace quillhaven::integrations::discord {

inline constexpr std::size_t kStatsTextLimit = 1990;  // scalars
inline constexpr std::size_t kStatsTextKept = 1980;   // what a longer text keeps before its closing mark

// The text built from the battle's export record (a JSON value of the data export); a missing or mistyped
// field reads as absent.
[[nodiscard]] std::string discord_stats_text(const nlohmann::ordered_json& export_record);

}  // namespace quillhaven::integrations::discord
