/*
 * Turns a host key and its addresses into a short text token and back. Encoding lays the 32-byte
 * key and then one entry per address into a buffer, compresses it with zlib and writes it as
 * unpadded base64url after a fixed prefix. Parsing undoes these steps in reverse order and stops
 * at the first failure with an error that names the stage. The entry layout is written in encode
 * and read in parse_addresses, so a change to one needs the same change in the other.
 */
#include "qh_collab_protocol/protocol/token.hpp"

#include <arpa/inet.h>
#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "krev_core/unicode.hpp"

namespace qh_collab_protocol::protocol {
namespace {

// An address entry: its family byte, the address in network order, the UDP port little-endian.
constexpr std::size_t kV4Entry = 1 + 4 + 2;
// An entry is therefore 7 bytes for V4 and 19 for V6, of which the family byte and the port take
// 3.
constexpr std::size_t kV6Entry = 1 + 16 + 2;

std::unexpected<ProtocolError> fail(std::string message) { return std::unexpected(ProtocolError{std::move(message)}); }

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The decoder's texts name positions only: a token must never end up in an error text.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64url(std::string_view text) {
  // Checked here, ahead of sodium, so that the error can give the position. The padding sign '='
  // is outside the alphabet and is refused as well.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!in_alphabet(text[i])) return std::unexpected(fmt::format("character at position {} is not allowed", i));
  }
  // Four characters carry three bytes, and a tail of two or three carries one or two. A single
  // leftover character holds 6 bits, less than a byte.
  if (text.size() % 4 == 1) return std::unexpected(fmt::format("no bytes encode to {} characters", text.size()));
  // Room for the full groups and one more for the tail: 6 characters decode to 4 bytes and get a
  // buffer of 6.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // With the alphabet and length already checked, what remains to fail is a tail with nonzero
  // spare bits: "AB" leaves 0001 over and is refused, "AA" is accepted.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(std::string("the last character has bits left over"));
  }
  out.resize(length);
  return out;
}

std::string encode_base64url(const std::vector<std::uint8_t>& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.size() - 1);  // the terminator
  return out;
}

// Stops one byte past the cap, which is enough to tell that the content is too long.
std::expected<std::vector<std::uint8_t>, std::string> inflate_capped(const std::vector<std::uint8_t>& in) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::unexpected(std::string("cannot start the decompressor"));
  std::vector<std::uint8_t> out(MAX_TOKEN_CONTENT + 1);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The loop ends at the end of the stream, on an error or when the buffer is full. Input that is
  // cut short makes inflate report that it can't go on, so the loop does not spin.
  int rc = Z_OK;
  while (rc == Z_OK && z.avail_out > 0) rc = inflate(&z, Z_NO_FLUSH);
  const std::size_t produced = z.total_out;
  const bool trailing = rc == Z_STREAM_END && z.avail_in != 0;
  std::string why = z.msg != nullptr ? z.msg : "incomplete stream";
  inflateEnd(&z);
  // Tested before rc, because a stream stopped by the full buffer can still have rc at Z_OK and
  // would be reported as incomplete. Content of exactly the cap leaves one byte free and passes.
  if (produced > MAX_TOKEN_CONTENT) return std::unexpected(fmt::format("more than {} bytes", MAX_TOKEN_CONTENT));
  if (rc != Z_STREAM_END) return std::unexpected(std::move(why));
  if (trailing) return std::unexpected(std::string("bytes after the end of the stream"));
  out.resize(produced);
  return out;
}

// Reads entries back to back until the list is used up; an empty list gives no addresses.
// Positions in the errors count from the start of the whole content, hence the 32 for the key:
// after one V4 entry the next is at byte 39.
std::expected<std::vector<HostAddress>, std::string> parse_addresses(std::span<const std::uint8_t> list) {
  std::vector<HostAddress> addresses;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t entry = addresses.size();
    const std::uint8_t family = list[at];
    std::size_t need = 0;
    if (family == 4) {
      need = kV4Entry;
    } else if (family == 6) {
      need = kV6Entry;
    } else {
      return std::unexpected(fmt::format("entry {} at byte {} has unknown family {}", entry, 32 + at, family));
    }
    // Must come before the address and port are read. The subtraction can't wrap, as the loop
    // holds at below the size.
    if (list.size() - at < need) {
      return std::unexpected(fmt::format("entry {} at byte {} is cut off after {} of {} bytes", entry, 32 + at,
                                         list.size() - at, need));
    }
    HostAddress address;
    address.family = family == 4 ? HostAddress::Family::V4 : HostAddress::Family::V6;
    const std::size_t ip_size = need - 3;
    std::copy_n(list.begin() + static_cast<std::ptrdiff_t>(at + 1), ip_size, address.ip.begin());
    // Low byte first: 0x90 0x1F is 0x1F90, port 8080.
    address.port = static_cast<std::uint16_t>(list[at + need - 2] | (list[at + need - 1] << 8));
    if (address.port == 0) return std::unexpected(fmt::format("entry {} at byte {} has port 0", entry, 32 + at));
    addresses.push_back(address);
    at += need;
  }
  return addresses;
}

}  // namespace

HostAddress HostAddress::v4(std::array<std::uint8_t, 4> ip, std::uint16_t port) {
  HostAddress a;
  a.family = Family::V4;
  // Fills only the first four bytes of the 16-byte array; the V4 code reads no others.
  std::copy(ip.begin(), ip.end(), a.ip.begin());
  a.port = port;
  return a;
}

HostAddress HostAddress::v6(std::array<std::uint8_t, 16> ip, std::uint16_t port) {
  HostAddress a;
  a.family = Family::V6;
  a.ip = ip;
  a.port = port;
  return a;
}

bool HostAddress::is_loopback() const {
  if (family == Family::V4) return ip[0] == 127;
  static constexpr std::array<std::uint8_t, 16> LOOPBACK_V6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return ip == LOOPBACK_V6;
}

std::string HostAddress::to_string() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  if (family == Family::V4) {
    inet_ntop(AF_INET, ip.data(), buffer, sizeof buffer);
    return fmt::format("{}:{}", buffer, port);
  }
  inet_ntop(AF_INET6, ip.data(), buffer, sizeof buffer);
  // The brackets keep the port apart from the colons of the address, as in [::1]:8080.
  return fmt::format("[{}]:{}", buffer, port);
}

// Mirrors what parse_addresses accepts. An entry with another family or with port 0 would make the
// reader refuse the whole token, so encode leaves such addresses out.
bool SessionToken::carries(const HostAddress& address) {
  return (address.family == HostAddress::Family::V4 || address.family == HostAddress::Family::V6) &&
         address.port != 0;
}

std::string SessionToken::encode() const {
  std::vector<std::uint8_t> content(host_key.begin(), host_key.end());
  for (const auto& a : addresses) {
    if (!carries(a)) continue;
    const std::size_t ip_size = a.family == HostAddress::Family::V4 ? 4 : 16;
    // The enum value itself goes into the token, so V4 and V6 must stay 4 and 6, the values the
    // reader tests for.
    content.push_back(static_cast<std::uint8_t>(a.family));
    content.insert(content.end(), a.ip.begin(), a.ip.begin() + static_cast<std::ptrdiff_t>(ip_size));
    content.push_back(static_cast<std::uint8_t>(a.port & 0xFF));
    content.push_back(static_cast<std::uint8_t>(a.port >> 8));
  }
  z_stream z{};
  // 15 window bits select the zlib header and checksum that inflateInit expects; a raw or gzip
  // stream would not be read back.
  deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> compressed(deflateBound(&z, static_cast<uLong>(content.size())));
  z.next_in = content.data();
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = compressed.data();
  z.avail_out = static_cast<uInt>(compressed.size());
  deflate(&z, Z_FINISH);  // the buffer holds the bound, so one call finishes the stream
  compressed.resize(z.total_out);
  deflateEnd(&z);
  return std::string(TOKEN_PREFIX) + encode_base64url(compressed);
}

std::expected<SessionToken, ProtocolError> SessionToken::parse(std::string_view text) {
  const std::string_view trimmed = krev_core::trim_unicode(text);
  if (!trimmed.starts_with(TOKEN_PREFIX)) return fail(fmt::format("Token must start with \"{}\"", TOKEN_PREFIX));
  auto compressed = decode_base64url(trimmed.substr(TOKEN_PREFIX.size()));
  if (!compressed) return fail("Invalid base64: " + compressed.error());
  auto content = inflate_capped(*compressed);
  if (!content) return fail("Decompression failed: " + content.error());
  // Guards both the copy of the key and the subspan below, which need at least that many bytes.
  // Exactly 32 bytes is a valid token without addresses.
  if (content->size() < TOKEN_KEY_SIZE) return fail(fmt::format("Expected 32 bytes, got {}", content->size()));
  SessionToken token;
  std::copy_n(content->begin(), TOKEN_KEY_SIZE, token.host_key.begin());
  // A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) return fail("Invalid public key: the key library could not start");
  if (crypto_core_ed25519_is_valid_point(token.host_key.data()) != 1) {
    return fail("Invalid public key: not a point of the Ed25519 curve");
  }
  auto addresses = parse_addresses(std::span(*content).subspan(TOKEN_KEY_SIZE));
  if (!addresses) return fail("Invalid host address: " + addresses.error());
  token.addresses = std::move(*addresses);
  return token;
}

}  // namespace qh_collab_protocol::protocol
