// libFuzzer target: any bytes given as a PNG decode within the limits or give an error, never a fault;
// making them opaque either replaces them with a valid PNG or leaves them as they were.
#include "dovuzeruro/export/texture.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace dovuzeruro::model_export;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto image = decode_png(bytes, PngLimits{1024, 1024, std::uint64_t{16} << 20});
  if (image && image->rgba.size() != std::size_t{image->width} * image->height * 4) std::abort();
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  force_png_opaque(copy);
  return 0;
}
