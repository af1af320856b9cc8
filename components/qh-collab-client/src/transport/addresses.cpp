#include <arpa/inet.h>

#include <charconv>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qh_collab_client/transport/transport.hpp"

namespace qh_collab_client::transport {

HostAddress HostAddress::v4(std::array<std::uint8_t, 4> bytes, std::uint16_t port) {
  HostAddress address;
  address.family = Family::V4;
  std::copy(bytes.begin(), bytes.end(), address.ip.begin());
  address.port = port;
  return address;
}

HostAddress HostAddress::v6(const std::array<std::uint8_t, 16>& bytes, std::uint16_t port) {
  HostAddress address;
  address.family = Family::V6;
  address.ip = bytes;
  address.port = port;
  return address;
}

namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5) {
    return std::nullopt;
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<HostAddress> HostAddress::parse(std::string_view text) {
  HostAddress address;
  std::string host;
  std::string_view port_text;
  if (text.starts_with('[')) {
    const auto close = text.find("]:");
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    host = std::string(text.substr(1, close - 1));
    port_text = text.substr(close + 2);
    address.family = Family::V6;
  } else {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    host = std::string(text.substr(0, colon));
    port_text = text.substr(colon + 1);
    address.family = Family::V4;
  }
  if (host.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  const int af = address.family == Family::V4 ? AF_INET : AF_INET6;
  if (inet_pton(af, host.c_str(), address.ip.data()) != 1) {
    return std::nullopt;
  }
  const auto port = parse_port(port_text);
  if (!port) {
    return std::nullopt;
  }
  address.port = *port;
  return address;
}

bool HostAddress::is_loopback() const {
  if (family == Family::V4) {
    return ip[0] == 127;
  }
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
  return fmt::format("[{}]:{}", buffer, port);
}

std::string EndpointAddress::to_json() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& address : addresses) {
    list.push_back(address.to_string());
  }
  std::string hex;
  for (const auto byte : key) {
    hex += fmt::format("{:02x}", byte);
  }
  return nlohmann::json{{"key", hex}, {"addresses", list}}.dump();
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::expected<EndpointAddress, std::string> EndpointAddress::from_json(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    return std::unexpected("Endpoint address is not a JSON object");
  }
  const auto key = json.find("key");
  if (key == json.end() || !key->is_string()) {
    return std::unexpected("Endpoint address has no key");
  }
  const auto& hex = key->get_ref<const std::string&>();
  if (hex.size() != KEY_SIZE * 2) {
    return std::unexpected(fmt::format("Endpoint key: expected {} hex digits, got {}", KEY_SIZE * 2, hex.size()));
  }
  EndpointAddress result;
  for (std::size_t i = 0; i < KEY_SIZE; ++i) {
    const int high = hex_digit(hex[2 * i]);
    const int low = hex_digit(hex[2 * i + 1]);
    if (high < 0 || low < 0) {
      return std::unexpected("Endpoint key is not hexadecimal");
    }
    result.key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  const auto list = json.find("addresses");
  if (list == json.end() || !list->is_array()) {
    return std::unexpected("Endpoint address has no address list");
  }
  for (const auto& item : *list) {
    if (!item.is_string()) {
      return std::unexpected("Invalid host address: not a text");
    }
    const auto& item_text = item.get_ref<const std::string&>();
    auto address = HostAddress::parse(item_text);
    if (!address) {
      return std::unexpected(fmt::format("Invalid host address: {}", item_text));
    }
    result.addresses.push_back(*address);
  }
  return result;
}

}  // namespace qh_collab_client::transport
