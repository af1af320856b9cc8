// libFuzzer target: any SVG bytes give an 18 x 18 icon or nothing.
#include "krev_minimap_renderer/assets/icons.hpp"

#include <cstdlib>

// An icon with text makes librsvg load fonts: fontconfig keeps its per-process font cache without a
// pointer the leak checker can see. Only that library's allocations are excused.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto icon = krev_minimap_renderer::assets::rasterize_svg_icon({data, size}, 18);
  if (icon && (icon->width != 18 || icon->height != 18 || icon->data.size() != 18u * 18 * 4)) std::abort();
  return 0;
}
