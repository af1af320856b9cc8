// libFuzzer target: any bytes decode as BC7 or BC6H blocks (the first byte picks the format) without a fault;
// each block sits in a buffer of exactly 16 bytes so that a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "src/export/bc67.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned format = data[0] % 3;
  std::uint8_t out[64];
  for (std::size_t at = 1; at + 16 <= size; at += 16) {
    const auto block = std::make_unique<std::uint8_t[]>(16);
    for (int i = 0; i < 16; ++i) block[i] = data[at + i];
    if (format == 0) {
      dovuzeruro::model_export::bc::decode_bc7_block(block.get(), out);
    } else {
      dovuzeruro::model_export::bc::decode_bc6h_block(block.get(), format == 2, out);
    }
  }
  return 0;
}
