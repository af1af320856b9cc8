// libFuzzer target: any answer offered as the latest release gives a record or an error, never a crash,
// and a decoded tag goes through the version check's parser and ordering.
#include "quillhaven/data/network/release_check.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace net = quillhaven::data::network;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)net::parse_semver(text);
  auto record = net::parse_release_record(text);
  if (!record) return 0;
  const std::string_view tag = record->tag_name;
  if (auto version = net::parse_semver(tag.empty() ? tag : tag.substr(1))) {
    // A version equals itself.
    if (net::compare_versions(*version, *version) != 0) std::abort();
  }
  return 0;
}
