// libFuzzer target: any space.settings bytes give settings with a positive space size or nothing.
#include "krev_minimap_renderer/assets/map.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto settings =
      krev_minimap_renderer::assets::parse_space_settings({reinterpret_cast<const char*>(data), size});
  if (settings && settings->space_size <= 0) std::abort();
  return 0;
}
