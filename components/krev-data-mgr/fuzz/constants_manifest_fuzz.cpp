// libFuzzer target: manifest.json texts of the constants repository. A manifest that reads is written back
// as a plain manifest and must read as the same entries; resolving any build never fails.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "krev_core/saturating_cast.hpp"
#include "krev_data_mgr/constants/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krev_data_mgr::constants;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ConstantsVersion::from_json(text);
  const auto manifest = parse_constants_manifest(text);
  if (!manifest) return 0;
  nlohmann::json plain = nlohmann::json::object();
  for (const auto& [build, entry] : *manifest) {
    plain[std::to_string(build)] = {{"version", entry.version}, {"patch", entry.patch}};
  }
  const auto again = parse_constants_manifest(plain.dump());
  if (!again || *again != *manifest) std::abort();
  for (const auto& [build, entry] : *manifest) {
    // A patch beyond the 64-bit range (1e19) must not be cast as it stands: the reader saturates it too.
    const std::string version =
        entry.version + "." + std::to_string(krev_core::saturating_cast<std::int64_t>(entry.patch));
    if (resolve_manifest_build(*manifest, build, version) != build) std::abort();
  }
  return 0;
}
