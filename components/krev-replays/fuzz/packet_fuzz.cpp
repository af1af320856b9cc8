// libFuzzer target: packet framing and event decoding of an arbitrary stream, with the sample definitions.
#include <cstddef>
#include <cstdint>

#include "fuzz/sample_setup.hpp"
#include "krev_replays/analyzer/decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks strict or lenient decoding.
  const bool strict = size > 0 && (data[0] & 1);
  krev_replays::analyzer::Decoder decoder(replay_fuzz::sample_specs(), dovuzeruro::rpc::GameConstants::builtin(), {},
                                          strict);
  std::span<const std::uint8_t> cursor(data, size);
  if (!cursor.empty()) cursor = cursor.subspan(1);
  while (true) {
    auto next = decoder.next(cursor);
    if (!next || !*next) break;
  }
  return 0;
}
