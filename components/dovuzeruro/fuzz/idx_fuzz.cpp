// libFuzzer target: any bytes given to the idx parser give a result or an error, never a fault.
#include "dovuzeruro/data/idx.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = dovuzeruro::data::IdxFile::parse({data, size});
  if (parsed) {
    std::vector<dovuzeruro::data::IdxFile> files{std::move(*parsed)};
    auto vfs = dovuzeruro::data::IdxVfs::from_idx_files(files, "/nonexistent");
    if (vfs) {
      dovuzeruro::data::VirtualPath root(*vfs);
      for (const auto& item : root.walk()) {
        if (item) (void)item->metadata();
      }
    }
  }
  return 0;
}
