#pragma once
// The key that names a battle among the ones posted to Discord, for the automatic and the manual post alike.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace quillhaven::integrations::discord {

// A replay with a battle report is known by its arena id, one without by its file's path. An unsigned id does
// not convert: it goes through `signed_arena_id` first, so every caller prints the same number.
using PartySource = std::variant<std::int64_t, std::filesystem::path>;

// The battle report's 64 bits read as a signed number (an id from 2^63 up is negative), as the posted
// battles have always been stored.
constexpr std::int64_t signed_arena_id(std::uint64_t id) { return static_cast<std::int64_t>(id); }

// The arena id in plain decimal ("-5"), or the file name with its extension, ill-formed UTF-8 replaced by
// U+FFFD; empty for a path that names no file (empty, a root, or ending in "." or "..").
[[nodiscard]] std::string party_key(const PartySource& source);

}  // namespace quillhaven::integrations::discord
