// libFuzzer target: any bytes offered as a game font load or are refused, and drawing with what
// loads stays inside the pixmap.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "krev_minimap_renderer/canvas/fonts.hpp"
#include "krev_minimap_renderer/canvas/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krev_minimap_renderer;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  auto font = Font::parse(bytes);
  if (!font) return 0;
  (void)font_scale_factor(*font);
  Pixmap pixmap(64, 32);
  draw_text(pixmap, 0xFFFFFF, -3, 2, 14, 14, *font, "Mg\xEA\xB9\x80 W");
  (void)wrap_text("Mg W gg", 20, 14, 14, *font);
  return 0;
}
