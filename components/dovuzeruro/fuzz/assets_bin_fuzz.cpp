// libFuzzer target: any bytes given as assets.bin give a file system or an error, never a fault.
#include "dovuzeruro/data/assets_bin.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto vfs = dovuzeruro::data::AssetsBinVfs::create(
      dovuzeruro::data::SharedBytes::from_vector(std::vector<std::uint8_t>(data, data + size)));
  if (vfs) {
    dovuzeruro::data::VirtualPath root(*vfs);
    for (const auto& item : root.walk()) {
      if (item) (void)item->read_bytes();
    }
  }
  return 0;
}
