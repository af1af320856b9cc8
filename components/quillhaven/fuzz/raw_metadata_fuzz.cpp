// libFuzzer target: a replay's metadata text indented for the raw metadata viewer. Whatever the text,
// the viewer gets a text back without a crash, and deep nesting never reaches the recursive parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillhaven/ui/inspector/panels/raw_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto shown = quillhaven::ui::inspector::panels::indented_metadata(text);
  if (!text.empty() && shown.empty()) __builtin_trap();
  return 0;
}
