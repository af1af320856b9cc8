// libFuzzer target: any bytes decode to a picture whose buffer matches its size, or to nothing; a
// small cap keeps declared sizes from allocating.
#include "krev_minimap_renderer/assets/image.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krev_minimap_renderer::assets;
  const auto picture = decode_image({data, size}, 16u << 20);
  if (!picture) return 0;
  if (picture->data.size() != std::size_t{picture->width} * picture->height * 4) std::abort();
  (void)resize_lanczos3(*picture, 7, 5);
  return 0;
}
