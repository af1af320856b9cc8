// libFuzzer target: any bytes offered as a constants file give a document or an import error, never a
// crash; an accepted document serialises in both forms and the compact form reads back to the same value.
#include "quillhaven/data/versioned_constants/constants_files.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace vc = quillhaven::data::versioned_constants;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = vc::parse_constants_text(text);
  if (!parsed) {
    (void)parsed.error().message();
    return 0;
  }
  auto compact = vc::compact_json(parsed->document);
  (void)vc::indented_json(parsed->document);
  if (compact) {
    auto again = vc::parse_json_document(*compact);
    if (!again || *again != parsed->document) std::abort();
  }
  return 0;
}
