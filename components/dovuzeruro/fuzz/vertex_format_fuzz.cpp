// libFuzzer target: any bytes as a vertex format name give a layout whose attributes all lie inside its
// stride, never a fault.
#include "dovuzeruro/models/vertex_format.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto format =
      dovuzeruro::models::parse_vertex_format(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& attribute : format.attributes) {
    if (attribute.offset + dovuzeruro::models::encoding_size(attribute.encoding) > format.stride) __builtin_trap();
  }
  if (size >= 4) {
    std::uint32_t value = 0;
    std::memcpy(&value, data, 4);
    (void)dovuzeruro::models::decode_packed_uv(value);
  }
  return 0;
}
