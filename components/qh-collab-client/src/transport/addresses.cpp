/*
 * Turns an endpoint address into JSON text: the key as lowercase hex and the addresses as strings
 * in their stored order.
 */
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qh_collab_client/transport/transport.hpp"

namespace qh_collab_client::transport {

std::string EndpointAddress::to_json() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& address : addresses) {
    list.push_back(address.to_string());
  }
  std::string hex;
  for (const auto byte : key) {
    // Two digits per byte keep leading zeros, so 10 adds "0a".
    hex += fmt::format("{:02x}", byte);
  }
  return nlohmann::json{{"key", hex}, {"addresses", list}}.dump();
}

}  // namespace qh_collab_client::transport
