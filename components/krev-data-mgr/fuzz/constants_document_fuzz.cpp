// libFuzzer target: constants documents. A document that reads is written out and must read back to the
// same text, member order included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "krev_data_mgr/constants/build_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krev_data_mgr::constants;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto document = parse_constants_document(text);
  if (!document) return 0;
  const auto written = document->dump();
  const auto again = parse_constants_document(written);
  if (!again || again->dump() != written) std::abort();
  return 0;
}
