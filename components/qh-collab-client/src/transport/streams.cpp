/*
 * Fills a caller's whole buffer from a stream whose reads may return fewer bytes, with one
 * deadline passed to every read.
 */
#include "qh_collab_client/transport/transport.hpp"

namespace qh_collab_client::transport {

Result<void> RecvStream::read_exact(std::span<std::byte> buffer, Deadline deadline) {
  while (!buffer.empty()) {
    const auto count = read(buffer, deadline);
    if (!count) {
      return std::unexpected(count.error());
    }
    // A zero count would leave the span as it is and repeat the loop, so it ends the call as
    // Closed.
    if (*count == 0) {
      return std::unexpected(TransportError{ErrorKind::Closed, "Stream ended early"});
    }
    buffer = buffer.subspan(*count);
  }
  return {};
}

}  // namespace qh_collab_client::transport
