// Workspace folder texts of any bytes shortened for tab titles: the result is valid UTF-8 and at most two
// bytes longer than the text made valid (a drive-relative "C:x" gains a separator, and a last name of 25
// characters gives up one for "..").
#include "krev_core/utf8.hpp"
#include "quillhaven/app/ui_text/workspace_name.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string name = quillhaven::app::ui_text::workspace_display_name(text);
  if (!krev_core::is_valid_utf8(name)) std::abort();
  if (name.size() > krev_core::utf8_lossy(text).size() + 2) std::abort();
  return 0;
}
