#pragma once
// Inflating the deciphered packet section in one pass. zlib inflates the deflate data; the wrapper and its
// Adler-32 are checked with a faster checksum, giving zlib's own answer for every input.

#include <cstdint>
#include <expected>
#include <span>

#include "krev_replays/parse_error.hpp"
#include "krev_replays/replay_file.hpp"

namespace krev_replays::detail {

// Inflates the zlib stream `compressed` into exactly `packet_len` bytes. A stream that is corrupt, fails its
// checksum, inflates to another size or has bytes after its end gives InvalidPacketData; one cut short gives
// IncompleteReplay.
[[nodiscard]] std::expected<PacketBytes, ParseError> inflate_packet_stream(std::span<const std::uint8_t> compressed,
                                                                           std::uint32_t packet_len);

// The same with zlib checking the wrapper itself: the reference the fuzz target compares against.
[[nodiscard]] std::expected<PacketBytes, ParseError> inflate_packet_stream_zlib(
    std::span<const std::uint8_t> compressed, std::uint32_t packet_len);

// Asks for huge pages over a large fresh buffer, which otherwise faults in page by page. Only a hint.
void advise_huge_pages(std::uint8_t* data, std::size_t size);

}  // namespace krev_replays::detail
