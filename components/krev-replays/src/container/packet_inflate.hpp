#pragma once
// Inflating the deciphered packet section. zlib inflates the deflate data raw; the wrapper and its Adler-32
// are checked here with a faster checksum, giving zlib's own answer for every input.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "krev_replays/parse_error.hpp"
#include "krev_replays/replay_file.hpp"

namespace krev_replays::detail {

// Inflates a zlib stream fed in pieces into exactly `packet_len` bytes. A stream that is corrupt, fails its
// checksum, inflates to another size or has bytes after its end gives InvalidPacketData; one cut short gives
// IncompleteReplay.
class PacketInflater {
 public:
  explicit PacketInflater(std::uint32_t packet_len);
  ~PacketInflater();
  PacketInflater(const PacketInflater&) = delete;
  PacketInflater& operator=(const PacketInflater&) = delete;

  // The next piece of the stream; fails as soon as the stream is known to be bad. Told that no piece
  // follows, zlib skips keeping its window of the last 32 KiB for a next call.
  [[nodiscard]] std::expected<void, ParseError> feed(std::span<const std::uint8_t> piece, bool last = false);
  // After the last piece: the inflated bytes, or why the stream is bad.
  [[nodiscard]] std::expected<PacketBytes, ParseError> finish();

 private:
  enum class Phase : std::uint8_t { Header, DictionaryId, Body, Trailer };

  [[nodiscard]] std::expected<void, ParseError> feed_header(std::span<const std::uint8_t>& piece);
  [[nodiscard]] std::expected<void, ParseError> feed_body(std::span<const std::uint8_t>& piece, bool last);
  [[nodiscard]] std::expected<void, ParseError> feed_trailer(std::span<const std::uint8_t> piece);
  ParseError ran_out() const;

  std::uint32_t packet_len_;
  PacketBytes out_;  // packet_len + 1 bytes: a stream that fills the spare byte is larger than declared
  z_stream zs_{};
  bool ready_ = false;
  Phase phase_ = Phase::Header;
  std::array<std::uint8_t, 4> held_{};  // header, dictionary id or trailer bytes so far
  std::size_t held_count_ = 0;
};

// The whole stream at once.
[[nodiscard]] std::expected<PacketBytes, ParseError> inflate_packet_stream(std::span<const std::uint8_t> compressed,
                                                                           std::uint32_t packet_len);

// The same with zlib checking the wrapper itself: the reference the fuzz target compares against.
[[nodiscard]] std::expected<PacketBytes, ParseError> inflate_packet_stream_zlib(
    std::span<const std::uint8_t> compressed, std::uint32_t packet_len);

}  // namespace krev_replays::detail
