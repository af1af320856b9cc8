// libFuzzer target: the bake of a colour-mask camouflage, as an export paints a catalogue scheme: the
// input is the scheme's four RGBA colours (16 little-endian floats, as its catalogue may give any of them)
// and then the mask's DDS. A mask that bakes gives a PNG of the mask's size in which every pixel is one
// of the four colours, the rest transparent when asked.
#include "dovuzeruro/export/camo_textures.hpp"
#include "dovuzeruro/export/texture.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

using namespace dovuzeruro::model_export;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<CamoColor, 4> colors{};
  constexpr std::size_t kColorBytes = sizeof colors;
  static_assert(kColorBytes == 64);
  if (size < kColorBytes) return 0;
  std::memcpy(colors.data(), data, kColorBytes);
  const std::span<const std::uint8_t> dds(data + kColorBytes, size - kColorBytes);
  (void)camo_mask_coverage(dds);
  const auto mask = decode_dds_to_rgba(dds, TextureRequest::highest());
  for (const bool transparent_rest : {false, true}) {
    const auto png = colorize_camo_mask(dds, colors, transparent_rest, TextureRequest::highest());
    if (!png) continue;
    // The mask decodes when its bake does; only small ones are decoded back, for speed.
    if (!mask) std::abort();
    if (std::uint64_t{mask->width} * mask->height > 65536) continue;
    const auto baked = decode_png(*png);
    if (!baked || baked->width != mask->width || baked->height != mask->height) std::abort();
    std::array<std::array<std::uint8_t, 4>, 4> paint{};
    for (std::size_t i = 0; i < 4; ++i) {
      paint[i] = {linear_to_srgb_byte(colors[i][0]), linear_to_srgb_byte(colors[i][1]),
                  linear_to_srgb_byte(colors[i][2]), std::uint8_t{255}};
    }
    if (transparent_rest) paint[0][3] = 0;
    for (std::size_t at = 0; at + 4 <= baked->rgba.size(); at += 4) {
      const std::array<std::uint8_t, 4> pixel{baked->rgba[at], baked->rgba[at + 1], baked->rgba[at + 2],
                                              baked->rgba[at + 3]};
      if (std::ranges::find(paint, pixel) == paint.end()) std::abort();
    }
  }
  return 0;
}
