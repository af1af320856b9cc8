#pragma once
// One replay as read from disk: metadata, further header blocks and the deciphered, inflated packet stream.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "krev_core/default_init_allocator.hpp"
#include "krev_core/error_report.hpp"
#include "krev_replays/parse_error.hpp"
#include "krev_replays/replay_meta.hpp"

namespace krev_replays {

using krev_core::DefaultInitAllocator;

using PacketBytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;


struct ReplayFile {
  ReplayMeta meta;
  std::string raw_meta;  // the metadata JSON text as stored
  std::vector<std::vector<std::uint8_t>> extra_blocks;
  PacketBytes packet_data;

  // Parses a whole container held in memory; reads nothing from disk.
  [[nodiscard]] static std::expected<ReplayFile, ParseError> from_bytes(std::span<const std::uint8_t> bytes);
  // Reads the whole file and parses it. Every failure carries the context "path: {path}" and keeps the
  // ParseError findable with ErrorReport::find<ParseError>().
  [[nodiscard]] static std::expected<ReplayFile, krev_core::ErrorReport> from_file(const std::filesystem::path& path);
  // Builds a replay from metadata text and an already plain packet stream (tempArenaInfo.json and the live
  // temp.krevreplay); keeps the metadata buffer and copies the packets. Fails with InvalidUtf8 or InvalidJson.
  [[nodiscard]] static std::expected<ReplayFile, ParseError> from_parts(std::vector<std::uint8_t> meta_json,
                                                                        std::vector<std::uint8_t> packet_data);
};

}  // namespace krev_replays
