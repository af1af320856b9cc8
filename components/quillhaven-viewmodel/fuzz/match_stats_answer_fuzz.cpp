// libFuzzer target: the build site's match-statistics answer as the client decodes it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "quillhaven_viewmodel/match_stats/cbor.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quillhaven_viewmodel::match_stats::decode_match_stats_response(std::span(data, size));
  return 0;
}
