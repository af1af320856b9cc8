// libFuzzer target: packet framing and event decoding of an arbitrary stream, with the sample definitions.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "dovuzeruro/rpc/entity_defs.hpp"
#include "krev_replays/analyzer/decoder.hpp"
#include "qh_test_paths/paths.hpp"

namespace {
const std::vector<dovuzeruro::rpc::EntitySpec>& specs() {
  static const auto loaded = [] {
    dovuzeruro::rpc::FolderFileSource files(qh_test_paths::sample_dir() / "unpacked");
    auto s = dovuzeruro::rpc::load_entity_specs(files);
    return s ? std::move(*s) : std::vector<dovuzeruro::rpc::EntitySpec>{};
  }();
  return loaded;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks strict or lenient decoding.
  const bool strict = size > 0 && (data[0] & 1);
  krev_replays::analyzer::Decoder decoder(specs(), dovuzeruro::rpc::GameConstants::builtin(), {}, strict);
  std::span<const std::uint8_t> cursor(data, size);
  if (!cursor.empty()) cursor = cursor.subspan(1);
  while (true) {
    auto next = decoder.next(cursor);
    if (!next || !*next) break;
  }
  return 0;
}
