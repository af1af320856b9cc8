// libFuzzer target: any stored entry name of an update archive is a program, debug symbols or skipped,
// never a crash, and only names ending in ".exe" are programs; the same bytes as a release asset's address
// give the address of its signed description in the same folder, or nothing.
#include "quillhaven/integrations/self_update/release_download.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace su = quillhaven::integrations::self_update;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto kind = su::update_entry_kind(name);
  if (kind == su::UpdateEntryKind::Program && (size < 4 || !name.ends_with(".exe"))) std::abort();
  if (kind != su::UpdateEntryKind::Program && size >= 4 && name.ends_with(".exe")) std::abort();

  if (const auto manifest = su::release_manifest_url(name)) {
    const std::string_view url = *manifest;
    if (!url.ends_with(su::RELEASE_MANIFEST_NAME)) std::abort();
    // Only the last segment is replaced: the folder is the asset's own.
    const std::string_view folder = url.substr(0, url.size() - su::RELEASE_MANIFEST_NAME.size());
    if (!name.starts_with(folder) || folder.find("://") == std::string_view::npos) std::abort();
  }
  return 0;
}
