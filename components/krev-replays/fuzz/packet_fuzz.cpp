// libFuzzer target: packet framing and event decoding of an arbitrary stream, with the sample definitions,
// decoded leniently and strictly.
#include <cstddef>
#include <cstdint>

#include "fuzz/sample_setup.hpp"
#include "krev_replays/analyzer/decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const bool strict : {false, true}) {
    krev_replays::analyzer::Decoder decoder(replay_fuzz::sample_specs(), dovuzeruro::rpc::GameConstants::builtin(),
                                            {}, strict);
    std::span<const std::uint8_t> cursor(data, size);
    while (true) {
      auto next = decoder.next(cursor);
      if (!next || !*next) break;
    }
  }
  return 0;
}
