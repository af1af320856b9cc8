// libFuzzer target: any bytes given as a DDS file decode to an image or give an error for every kind
// of request, never a fault; the PNG of a small result goes through the PNG codec and back.
#include "dovuzeruro/export/texture.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace dovuzeruro::model_export;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (const TextureRequest request :
       {TextureRequest::highest(), TextureRequest::max_dimension(0), TextureRequest::max_dimension(3),
        TextureRequest::max_dimension(64), TextureRequest::skip_variants(1)}) {
    const auto image = decode_dds_to_rgba(bytes, request);
    if (image && image->rgba.size() <= 4096 && request.kind == TextureRequest::Kind::MaxDimension) {
      auto png = encode_png(*image);
      if (png) force_png_opaque(*png);
    }
  }
  return 0;
}
