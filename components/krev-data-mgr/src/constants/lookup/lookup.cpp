#include "krev_data_mgr/constants/lookup.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "krev_core/logging.hpp"
#include "krev_data_mgr/constants/build_file.hpp"
#include "krev_data_mgr/constants/listing.hpp"
#include "krev_data_mgr/constants/manifest.hpp"

namespace krev_data_mgr::constants {
namespace {

void warn_fallback(std::string_view prefix, std::uint32_t build, const ConstantsFetchError& error) {
  krev_core::logging::get("krev_data_mgr::constants")->warn("{}{} build={}", prefix, error.to_string(), build);
}

}  // namespace

std::optional<BuildConstants> constants_for_build_async(std::span<const std::uint32_t> builds,
                                                        std::uint32_t target_build) {
  if (std::ranges::find(builds, target_build) != builds.end()) {
    auto document = fetch_constants_build(target_build);
    if (document) return BuildConstants{std::move(*document), target_build};
    warn_fallback("constants build fetch failed: ", target_build, document.error());
  }
  // Ascending, so walking from the back tries the newest older build first.
  for (auto it = builds.rbegin(); it != builds.rend(); ++it) {
    if (*it >= target_build) continue;
    auto document = fetch_constants_build(*it);
    if (document) return BuildConstants{std::move(*document), *it};
    warn_fallback("constants build fetch failed: ", *it, document.error());
  }
  return std::nullopt;
}

std::expected<BuildConstants, krev_core::ErrorReport> fetch_constants_for_build(
    std::uint32_t target_build, std::optional<std::string_view> version) {
  {
    auto manifest = fetch_constants_manifest();
    if (!manifest) {
      warn_fallback("constants manifest unavailable, falling back to version-blind lookup: ", target_build,
                    manifest.error());
    } else if (const auto chosen = resolve_manifest_build(*manifest, target_build, version)) {
      auto document = fetch_constants_build(*chosen);
      if (document) return BuildConstants{std::move(*document), *chosen};
      warn_fallback("constants build fetch failed, falling back to version-blind lookup: ", *chosen, document.error());
    }
  }
  auto builds = list_constants_builds();
  if (!builds) return std::unexpected(std::move(builds.error()));
  // The search starts from the asked build, never from the one the manifest chose.
  if (auto found = constants_for_build_async(*builds, target_build)) return std::move(*found);
  return std::unexpected(
      krev_core::ErrorReport(fmt::format("No constants found for build {} or any older build", target_build)));
}

}  // namespace krev_data_mgr::constants
