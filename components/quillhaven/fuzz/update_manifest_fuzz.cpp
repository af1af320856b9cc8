// libFuzzer target: the update version file's reader and what the check does with a manifest it read
// (the signed byte string, the signature check, the version order and the archive name rule).
#include "quillhaven/integrations/self_update/self_update.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace quillhaven::integrations::self_update;
  auto manifest = parse_manifest(text);
  if (!manifest) return 0;
  (void)manifest_signed_bytes(*manifest);
  (void)verify_update_signature(*manifest, std::string(64, 'a'));
  (void)is_newer_version(manifest->version, RUNNING_VERSION);
  (void)archive_name_allowed(manifest->zip);
  return 0;
}
