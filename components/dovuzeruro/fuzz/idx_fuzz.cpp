// libFuzzer target: any bytes given to the idx parser give a result or an error, never a fault.
#include "dovuzeruro/data/idx.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = dovuzeruro::data::IdxFile::parse({data, size});
  if (parsed) {
    std::vector<dovuzeruro::data::IdxFile> files{std::move(*parsed)};
    auto vfs = dovuzeruro::data::IdxVfs::from_idx_files(files, "/nonexistent");
    if (vfs) {
      dovuzeruro::data::VirtualPath root(*vfs);
      const auto items = root.walk();
      for (const auto& item : items) {
        if (item) (void)item->metadata();
      }
      // The listing is made apart from the walk; it must hold the same paths in the same order.
      const auto listing = root.walk_paths();
      std::size_t at = 0;
      for (const auto& item : items) {
        if (!item) continue;
        if (at >= listing.size() || listing.fs_path(at) != item->fs_path()) std::abort();
        ++at;
      }
      if (at != listing.size()) std::abort();
    }
  }
  return 0;
}
