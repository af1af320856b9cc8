#pragma once
// The codec and stream framing as the peer tasks use them on a transport stream.

#include "qh_collab_client/peer/session_state.hpp"
#include "qh_collab_client/transport/transport.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <variant>

namespace qh_collab_client {

// The peer ended the stream (cleanly, or as a reset or close that counts as its end); `why` is the
// transport's text of a close or reset, empty for a clean end.
struct StreamClosed {
  std::string why;
};
// The read's deadline passed first.
struct ReadTimedOut {};
// A frame read whole whose message no valid one could be (a list past every limit): dropped like a message
// that fails validation, while the link goes on.
struct RefusedMessage {
  std::string reason;
};
using ReadOutcome = std::variant<CollabMessage, StreamClosed, ReadTimedOut, std::string, RefusedMessage>;

// One message frame, within the limits; the deadline bounds the whole read.
[[nodiscard]] ReadOutcome read_from(transport::RecvStream& stream, transport::Deadline deadline = {},
                                    const proto::ReadLimits& limits = {});
// The same, and `frame_bytes` tells what the frame holds: the bytes it took off the stream (prefix included)
// and its archive once inflated, which a decoded message costs about as much as.
[[nodiscard]] ReadOutcome read_from(transport::RecvStream& stream, transport::Deadline deadline,
                                    const proto::ReadLimits& limits, std::size_t& frame_bytes);
// The deadline bounds the whole write: a peer that stops reading cannot hold the writer for good.
[[nodiscard]] std::expected<void, std::string> write_to(transport::SendStream& stream, const CollabMessage& message,
                                                        transport::Deadline deadline = {});
// Writes bytes that are already one encoded frame, unchanged.
[[nodiscard]] std::expected<void, std::string> write_bytes(transport::SendStream& stream, const SharedBytes& bytes,
                                                           transport::Deadline deadline = {});
[[nodiscard]] std::expected<SharedBytes, std::string> encode_shared(const CollabMessage& message);

}  // namespace qh_collab_client
