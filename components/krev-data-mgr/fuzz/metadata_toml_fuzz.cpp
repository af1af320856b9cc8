// libFuzzer target: metadata.toml texts from the data repository or the cache. What reads is written back
// and must read as the same metadata; the quick reader of written texts must agree with the document reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "krev_data_mgr/builds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto quick = krev_data_mgr::BuildMetadata::from_written_toml(text)) {
    auto document = krev_data_mgr::BuildMetadata::from_toml_document(text);
    if (!document || *document != *quick) std::abort();
  }
  auto metadata = krev_data_mgr::BuildMetadata::parse(text);
  if (!metadata) {
    (void)metadata.error().to_string();
    return 0;
  }
  auto again = krev_data_mgr::BuildMetadata::parse(metadata->to_toml());
  if (!again || *again != *metadata) std::abort();
  return 0;
}
