#pragma once
// One message as one frame on a link's stream: a 4-byte little-endian payload length, then a zlib stream
// (level 1) of the message's archive. Encoding and writing are apart so that the host encodes a broadcast
// once and writes the same bytes to every peer.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "qh_collab_protocol/protocol/error.hpp"
#include "qh_collab_protocol/protocol/messages.hpp"

namespace qh_collab_protocol::protocol {

// The largest payload (compressed bytes, prefix not counted) that is sent or accepted.
inline constexpr std::uint64_t MAX_MESSAGE_SIZE = 16'777'216;
// Inflating stops here: a small zlib bomb cannot make a member allocate without end.
inline constexpr std::uint64_t MAX_INFLATED_SIZE = std::uint64_t{128} << 20;

// What a received message may take in memory once converted, by the size of its archive: a few times its
// bytes, so that a small frame cannot turn into a large heap. A message past it is refused before any of it
// is built, as is a list longer than any valid message holds.
inline constexpr std::uint64_t CONVERTED_BYTES_PER_ARCHIVE_BYTE = 3;
inline constexpr std::uint64_t CONVERTED_BYTES_SLACK = std::uint64_t{64} << 10;
[[nodiscard]] constexpr std::uint64_t converted_budget(std::uint64_t archive_bytes) {
  return CONVERTED_BYTES_PER_ARCHIVE_BYTE * archive_bytes + CONVERTED_BYTES_SLACK;
}

// The receive half of a stream. `read` blocks until it delivers at least one byte (the count), 0 when the
// stream has ended cleanly, or the transport's error text; a text with "closed", "finished" or "reset" in it
// reads as a closed link.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  [[nodiscard]] virtual std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into) = 0;
};

// The send half of a stream: writes every byte or fails with the transport's error text.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  [[nodiscard]] virtual std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) = 0;
};

// The other side ended the link (a transport failure that names a closed, finished or reset stream).
struct StreamClosed {
  friend bool operator==(const StreamClosed&, const StreamClosed&) = default;
};
using ReadResult = std::variant<CollabMessage, StreamClosed>;

// Where a reader's memory for one large archive comes from. A payload that inflates past
// UNRESERVED_INFLATE is first inflated through a small window that is dropped, to learn its whole size
// within the cap; that size is asked for at once, and only then is the archive inflated again and kept. A
// reader so never holds part of what it needs while it waits for the rest, nor more than the cap for a bomb.
class InflateBudget {
 public:
  virtual ~InflateBudget() = default;
  // Waits until `bytes` more may be held; false refuses the message (its link is ending).
  [[nodiscard]] virtual bool reserve(std::uint64_t bytes) = 0;
};
// What a reader with a budget inflates without asking it: most messages are far smaller.
inline constexpr std::uint64_t UNRESERVED_INFLATE = std::uint64_t{2} << 20;

// What one received frame may cost: its payload and what that payload may inflate to. A link that is not
// admitted yet reads with small ones.
struct ReadLimits {
  std::uint64_t max_payload = MAX_MESSAGE_SIZE;
  std::uint64_t max_inflated = MAX_INFLATED_SIZE;
  InflateBudget* budget = nullptr;
};

// The whole frame, prefix included, in one buffer. Pure; callable from any thread.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ProtocolError> encode_message(const CollabMessage& message);
// `encode_message` with another payload limit (tests of the boundary use a small one).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ProtocolError> encode_message(const CollabMessage& message,
                                                                                     std::uint64_t max_payload);

// Reads one frame and decodes it. Content checks (`validate_message`) are the caller's.
[[nodiscard]] std::expected<ReadResult, ProtocolError> read_message(ByteReader& stream, std::uint64_t max_size);
[[nodiscard]] std::expected<ReadResult, ProtocolError> read_message(ByteReader& stream, const ReadLimits& limits);
// The same, and `inflated_bytes` tells the size of the frame's archive: what the message costs once decoded is
// of that order, while its bytes on the wire may be a thousandth of it.
[[nodiscard]] std::expected<ReadResult, ProtocolError> read_message(ByteReader& stream, const ReadLimits& limits,
                                                                    std::uint64_t& inflated_bytes);
// Fills the whole buffer: "stream ended at byte {}/{}" or "read error at byte {}/{}: {}".
[[nodiscard]] std::expected<void, ProtocolError> read_exact(ByteReader& stream, std::span<std::uint8_t> buffer);

// `encode_message`, then one write of the frame ("write: {}").
[[nodiscard]] std::expected<void, ProtocolError> write_message(ByteWriter& stream, const CollabMessage& message);
// An already encoded frame, written unchanged (shared by several links).
[[nodiscard]] std::expected<void, ProtocolError> write_frame(ByteWriter& stream, std::span<const std::uint8_t> frame);

// The payload of one frame (the zlib stream) to its message: inflate with the cap, check, convert.
[[nodiscard]] std::expected<CollabMessage, ProtocolError> decode_payload(std::span<const std::uint8_t> payload);
[[nodiscard]] std::expected<CollabMessage, ProtocolError> decode_payload(std::span<const std::uint8_t> payload,
                                                                         std::uint64_t max_inflated);
[[nodiscard]] std::expected<CollabMessage, ProtocolError> decode_payload(std::span<const std::uint8_t> payload,
                                                                         std::uint64_t max_inflated,
                                                                         std::uint64_t& inflated_bytes);
[[nodiscard]] std::expected<CollabMessage, ProtocolError> decode_payload(std::span<const std::uint8_t> payload,
                                                                         const ReadLimits& limits,
                                                                         std::uint64_t& inflated_bytes);

// The uncompressed archive of one message, root last, and back; the frame's payload is its zlib stream.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ProtocolError> archive_message(const CollabMessage& message);
[[nodiscard]] std::expected<CollabMessage, ProtocolError> unarchive_message(std::span<const std::uint8_t> archive);

}  // namespace qh_collab_protocol::protocol
