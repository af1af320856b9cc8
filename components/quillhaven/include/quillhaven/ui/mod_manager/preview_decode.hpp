#pragma once
// Decoding of the mod preview images that the catalogue's web addresses give: bytes from anywhere, so
// only PNG and JPEG are read, each by a library that checks its input, and the size is refused from the
// header before any pixel buffer is made.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::mod_manager {

struct ImageLimits {
  std::size_t max_bytes = 8u << 20;
  int max_side = 4096;
};

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// PNG or JPEG bytes (told by their signature) to RGBA. The byte count and the dimensions in the header are
// checked first; an image over the limits is refused without being decoded.
[[nodiscard]] std::expected<DecodedImage, std::string> decode_preview_image(std::string_view bytes,
                                                                            const ImageLimits& limits = {});

}  // namespace quillhaven::ui::mod_manager
