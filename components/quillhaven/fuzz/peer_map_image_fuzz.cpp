// libFuzzer target: the map picture bytes a session peer sends with a replay, decoded for its renderer window.
#include "quillhaven/replay/window/opener.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = quillhaven::replay::window::decode_peer_map_image({data, size});
  if (image && (image->width == 0 || image->height == 0 ||
                image->data.size() != std::size_t{image->width} * image->height * 4)) {
    __builtin_trap();
  }
  return 0;
}
