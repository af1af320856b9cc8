// libFuzzer target: downloaded bytes as a mod preview image under the program's limits give an RGBA image
// within those limits, or a reason.
#include "quillhaven/ui/mod_manager/preview_decode.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillhaven::ui::mod_manager;
  const ImageLimits limits;
  const auto image = decode_preview_image({reinterpret_cast<const char*>(data), size}, limits);
  if (!image) {
    if (image.error().empty()) __builtin_trap();
    return 0;
  }
  if (image->width <= 0 || image->height <= 0 || image->width > limits.max_side || image->height > limits.max_side ||
      image->rgba.size() != static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4) {
    __builtin_trap();
  }
  return 0;
}
