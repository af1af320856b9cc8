#pragma once
// The protocol's failures: one text that names the field or step first.

#include <string>

namespace qh_collab_protocol::protocol {

struct ProtocolError {
  std::string message;
  // The frame was read and inflated whole and only its message is refused for what it holds (a list longer
  // than any valid message has, a heap past the message's budget): the stream is still in step, so a link
  // drops the message and goes on, as after a failed validation.
  bool stream_in_step = false;
  const std::string& to_string() const { return message; }
  friend bool operator==(const ProtocolError&, const ProtocolError&) = default;
};

}  // namespace qh_collab_protocol::protocol
