#pragma once
// The stored forms of layouts: one layout as a cap_layouts row blob, and the whole set as the archive inside
// cap_layouts.bin (after its 8-byte head). Little-endian records addressed by signed 32-bit offsets relative
// to the field that holds them; docs/formats/cap_layouts.md gives the byte layout.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "krev_replay_insights/cap_layout/layout.hpp"

namespace krev_replay_insights::cap_layout {

struct ArchiveError {
  std::string message;
  const std::string& to_string() const { return message; }
};

inline constexpr std::uint32_t CAP_LAYOUT_FILE_VERSION = 2;

// One layout: its out-of-line parts, then its 36-byte record as the last bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ArchiveError> serialize_layout(const CapLayout& layout);
// Checks every offset, length and alignment before reading; a bad blob is rejected whole.
[[nodiscard]] std::expected<CapLayout, ArchiveError> deserialize_layout(std::span<const std::uint8_t> blob);

// The set as a hash table of (key, layout) slots with 16-wide control bytes, then its header and root.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ArchiveError> serialize_set(const CapLayoutDb& db);
[[nodiscard]] std::expected<CapLayoutDb, ArchiveError> deserialize_set(std::span<const std::uint8_t> archive);

}  // namespace krev_replay_insights::cap_layout
