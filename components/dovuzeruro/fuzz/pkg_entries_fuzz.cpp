// libFuzzer target: packed files read through real package files, as a game build's are. The input is a
// little-endian u32 length, an index file of that length and then the bytes of its packages: each volume the
// index names is a file of those bytes in a folder of its own (none when there are no bytes). Every file of
// the tree opens to its unpacked size or gives an error, never a fault.
#include "dovuzeruro/data/idx.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path& package_folder() {
  static const fs::path folder = [] {
    fs::path made = fs::temp_directory_path() / ("qh-pkg-entries-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(made);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(package_folder(), ec);
    });
    return made;
  }();
  return folder;
}

bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == name.npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t idx_size = std::size_t{data[0]} | std::size_t{data[1]} << 8 | std::size_t{data[2]} << 16 |
                               std::size_t{data[3]} << 24;
  if (idx_size > size - 4) return 0;
  auto parsed = dovuzeruro::data::IdxFile::parse({data + 4, idx_size});
  if (!parsed) return 0;
  const std::uint8_t* package = data + 4 + idx_size;
  const std::size_t package_size = size - 4 - idx_size;

  const fs::path& folder = package_folder();
  std::set<std::string> written;
  for (std::size_t i = 0; i < parsed->volume_count() && package_size > 0; ++i) {
    const std::string name(parsed->volume(i));
    // The reader joins volume names to the package folder: they must not lead out of it.
    if (!plain_file_name(name)) std::abort();
    if (!written.insert(name).second) continue;
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(package), static_cast<std::streamsize>(package_size));
    if (!out) std::abort();
  }

  {
    std::vector<dovuzeruro::data::IdxFile> files{std::move(*parsed)};
    auto vfs = dovuzeruro::data::IdxVfs::from_idx_files(files, folder);
    if (vfs) {
      const dovuzeruro::data::VirtualPath root(*vfs);
      for (const auto& item : root.walk()) {
        if (!item) continue;
        const auto metadata = item->metadata();
        if (!metadata || !metadata->is_file()) continue;
        const auto bytes = item->read_bytes();
        if (bytes && bytes->size() != metadata->len) std::abort();
        if (!bytes) (void)bytes.error().to_string();
      }
    }
  }  // the packages are unmapped with the tree, before their files go
  for (const auto& name : written) fs::remove(folder / name);
  return 0;
}
