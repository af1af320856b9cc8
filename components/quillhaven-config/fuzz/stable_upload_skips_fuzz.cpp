// libFuzzer target: any stored text of the upload-skip setting decodes to a set or an error. A decoded set
// encodes to a text that decodes to the same set.
#include "quillhaven_config/tables/records.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Codec = quillhaven_config::db::SettingJson<quillhaven_config::tables::StableUploadSkips>;
  const auto decoded = Codec::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!decoded) return 0;
  const auto encoded = Codec::encode(*decoded);
  if (!encoded) return 0;  // a path that is not valid UTF-8 cannot be written as JSON
  const auto again = Codec::decode(*encoded);
  if (!again || !(*again == *decoded)) std::abort();
  return 0;
}
