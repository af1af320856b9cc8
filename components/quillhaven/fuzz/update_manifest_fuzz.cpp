// libFuzzer target: the update version file's reader and what the check does with a manifest it read
// (the signed statement, the signature check, the version order and the archive name rule).
#include "quillhaven/integrations/self_update/self_update.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace quillhaven::integrations::self_update;
  auto manifest = parse_manifest(text);
  if (!manifest) return 0;
  const std::string statement = signed_update_statement(*manifest);
  if (!statement.starts_with(std::string(SIGNED_STATEMENT_TAG) + "\nversion=")) std::abort();
  // A key that decodes (the base point) and one that does not both end in an error, never in a crash.
  (void)verify_update_signature(*manifest, "5866666666666666666666666666666666666666666666666666666666666666");
  (void)verify_update_signature(*manifest, manifest->signature.substr(0, 64));
  (void)is_newer_version(manifest->version, RUNNING_VERSION);
  // The archive stays in the version file's folder: its name adds no folder ("a..b.zip" is only a name).
  constexpr std::string_view kFolder = "https://h/telechargement/";
  if (auto url = build_archive_url("https://h/telechargement/version-quillhaven.json", manifest->zip)) {
    if (!url->starts_with(kFolder) || url->find('/', kFolder.size()) != std::string::npos) std::abort();
    if (url->substr(kFolder.size()) == "..") std::abort();
  }
  return 0;
}
