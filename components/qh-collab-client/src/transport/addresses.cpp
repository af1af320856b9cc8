#include <arpa/inet.h>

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

}  // namespace qh_collab_client::transport
