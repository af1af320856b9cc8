// libFuzzer target: any file name's bytes give a valid UTF-8 text that gives the same bytes back, and any
// stored text reads as some path without fault.
#include "krev_core/utf8.hpp"
#include "quillhaven_config/tables/path_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = quillhaven_config::tables::path_to_text(std::string(bytes));
  if (!krev_core::is_valid_utf8(text)) std::abort();
  if (quillhaven_config::tables::path_from_text(text).native() != bytes) std::abort();
  (void)quillhaven_config::tables::path_from_text(bytes);
  return 0;
}
