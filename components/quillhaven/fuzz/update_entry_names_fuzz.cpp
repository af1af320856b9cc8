// libFuzzer target: any stored entry name of an update archive is a program, debug symbols or skipped,
// never a crash, and only names ending in ".exe" are programs.
#include "quillhaven/integrations/self_update/release_download.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace su = quillhaven::self_update;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto kind = su::update_entry_kind(name);
  if (kind == su::UpdateEntryKind::Program && (size < 4 || !name.ends_with(".exe"))) std::abort();
  if (kind != su::UpdateEntryKind::Program && size >= 4 && name.ends_with(".exe")) std::abort();
  return 0;
}
