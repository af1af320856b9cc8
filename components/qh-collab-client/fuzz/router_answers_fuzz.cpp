// libFuzzer target: what a router or STUN server answers, on any bytes: the UPnP description and SOAP
// readers, the SSDP search answer and NAT-PMP answer readers, the STUN binding reader, the mapping record
// read back at start and the route table the default gateway is read from.
#include "qh_collab_client/transport/port_mapping.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qh_collab_client::transport;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto service = parse_igd_description(text, "http://192.168.1.1:5000/rootDesc.xml")) {
    if (!service->control_url.starts_with("http://")) __builtin_trap();
    // Nothing that could add a header line gets through.
    for (const char c : service->service_type + service->control_url) {
      if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    }
  }
  if (const auto answer = parse_ssdp_answer(text)) {
    if (!answer->location.starts_with("http://")) __builtin_trap();
  }
  if (const auto answer = parse_natpmp_answer({data, size})) {
    // A complete answer was read: never more than the datagram holds.
    if (size < 8 || (answer->result == 0 && answer->opcode == 0 && size < 12) ||
        (answer->result == 0 && answer->opcode != 0 && size < 16)) {
      __builtin_trap();
    }
  }
  [[maybe_unused]] const auto reply = parse_soap_reply(text);
  StunTransactionId id{};
  if (size >= 20) std::copy(data + 8, data + 20, id.begin());
  [[maybe_unused]] const auto address = parse_stun_binding_response({data, size}, id);
  [[maybe_unused]] const auto record = MappingRecord::from_json(text);
  // A route through "0.0.0.0" is no gateway.
  if (const auto gateway = parse_route_table(text); gateway && *gateway == std::array<std::uint8_t, 4>{}) {
    __builtin_trap();
  }
  return 0;
}
