#pragma once
// The join token: "quillhaven-", then URL-safe base64 without padding of the zlib stream (level 9) of the
// host's 32-byte Ed25519 public key followed by its address list. It is the only access right to a
// session: never log it, never put it into a toast or an error text.

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "qh_collab_protocol/protocol/error.hpp"

namespace qh_collab_protocol::protocol {

inline constexpr std::string_view TOKEN_PREFIX = "quillhaven-";
inline constexpr std::size_t TOKEN_KEY_SIZE = 32;
// Only the key and a short address list are ever valid; inflating stops past this.
inline constexpr std::size_t MAX_TOKEN_CONTENT = 4096;

// One address at which the host's UDP endpoint listens: an entry of the token and what the transport
// binds, reports and connects to.
struct HostAddress {
  enum class Family : std::uint8_t { V4 = 4, V6 = 6 };
  Family family = Family::V4;
  std::array<std::uint8_t, 16> ip{};  // IPv4 uses the first 4 bytes, in network order
  std::uint16_t port = 0;

  [[nodiscard]] static HostAddress v4(std::array<std::uint8_t, 4> ip, std::uint16_t port);
  [[nodiscard]] static HostAddress v6(std::array<std::uint8_t, 16> ip, std::uint16_t port);
  [[nodiscard]] bool is_loopback() const;
  // "192.168.1.5:4433" or "[fe80::1]:4433".
  [[nodiscard]] std::string to_string() const;
  auto operator<=>(const HostAddress&) const = default;
};

struct SessionToken {
  std::array<std::uint8_t, TOKEN_KEY_SIZE> host_key{};
  std::vector<HostAddress> addresses;  // in the order a joiner tries them; loopback last

  // Whether a joiner takes `address` as an entry (a known family, a port other than 0).
  [[nodiscard]] static bool carries(const HostAddress& address);
  // The token text; cannot fail. Addresses it cannot carry are left out, so a joiner never refuses it.
  [[nodiscard]] std::string encode() const;
  // A token typed or pasted by a user; white space around it is ignored. A key-only token parses with
  // no addresses.
  [[nodiscard]] static std::expected<SessionToken, ProtocolError> parse(std::string_view text);
  friend bool operator==(const SessionToken&, const SessionToken&) = default;
};

}  // namespace qh_collab_protocol::protocol
