#pragma once
// The protocol's failures: one text that names the field or step first.

#include <string>

namespace qh_collab_protocol::protocol {

struct ProtocolError {
  std::string message;
  const std::string& to_string() const { return message; }
  friend bool operator==(const ProtocolError&, const ProtocolError&) = default;
};

}  // namespace qh_collab_protocol::protocol
