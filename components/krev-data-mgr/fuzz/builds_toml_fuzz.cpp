// libFuzzer target: builds.toml and metadata.toml texts from the data repository or the cache.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "krev_data_mgr/builds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto metadata = krev_data_mgr::BuildMetadata::from_toml(text); !metadata) (void)metadata.error().to_string();
  if (auto index = krev_data_mgr::BuildsIndex::from_toml(text); !index) (void)index.error().to_string();
  return 0;
}
