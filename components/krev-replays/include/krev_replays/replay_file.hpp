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

// What is wrong with a replay file that could not be read, in the terms a person is told.
// ReplayFile::from_file puts one on each of its errors: ErrorReport::find<FileFault>().
struct FileFault {
  enum class Kind : std::uint8_t {
    Unreadable,          // the file could not be opened or read: missing, a folder, no permission
    Empty,               // no bytes at all
    NotAReplay,          // it does not begin as a replay does
    UnsupportedVersion,  // a replay container of a format version this reader does not know
    CutShort,            // it ends before the parts its head declares
    Damaged,             // its parts are there, but the metadata or the packet data is not valid
  };
  Kind kind = Kind::Unreadable;
  std::uint64_t size = 0;  // the file's length in bytes as it was read
  std::filesystem::path path;

  // The fault of a failed parse of `bytes`, the whole file; the path is left empty.
  static FileFault of(const ParseError& error, std::span<const std::uint8_t> bytes);
  // Whether a later read of the same file may succeed: while the game writes a replay, the file is empty or
  // cut short. Every other fault stays.
  bool may_still_be_written() const { return kind == Kind::Empty || kind == Kind::CutShort; }
};

struct ReplayFile {
  ReplayMeta meta;
  std::string raw_meta;  // the metadata JSON text as stored
  std::vector<std::vector<std::uint8_t>> extra_blocks;
  PacketBytes packet_data;

  // Parses a whole container held in memory; reads nothing from disk.
  [[nodiscard]] static std::expected<ReplayFile, ParseError> from_bytes(std::span<const std::uint8_t> bytes);
  // Reads the whole file and parses it. Every failure carries the context "path: {path}" and keeps the
  // ParseError and the FileFault findable with ErrorReport::find.
  [[nodiscard]] static std::expected<ReplayFile, krev_core::ErrorReport> from_file(const std::filesystem::path& path);
  // Builds a replay from metadata text and an already plain packet stream (tempArenaInfo.json and the live
  // temp.krevreplay); keeps the metadata buffer and copies the packets. Fails with InvalidUtf8 or InvalidJson.
  [[nodiscard]] static std::expected<ReplayFile, ParseError> from_parts(std::vector<std::uint8_t> meta_json,
                                                                        std::vector<std::uint8_t> packet_data);
};

// Sets up the packet section's cipher once per process: the crypto library's own start (configuration,
// providers) and the cipher's look-up take milliseconds. An open does it itself when nothing did before;
// the program calls this at start on a background thread, so that the first open the user waits for does
// not pay for it. Safe to call from any thread, any number of times.
void prepare_packet_cipher();

}  // namespace krev_replays
