#pragma once
// The constants document of one game build: through the repository's manifest first, then through the
// listing of the builds that have a document, the asked build and then older ones, newest first.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/constants/source.hpp"

namespace krev_data_mgr::constants {

// Searches `builds` (ascending): `target_build` when listed, then every listed build below it from the
// newest down, until one document is had. Each failed document is logged and the search goes on; nothing
// when none was had. Blocks the calling thread; each request takes the process-wide client anew.
[[nodiscard]] std::optional<BuildConstants> constants_for_build_async(std::span<const std::uint32_t> builds,
                                                                      std::uint32_t target_build);

// The document of `target_build` and the build whose document it is: the manifest's choice for the build
// or for `version` (major.minor.patch), else the search of the listed builds. Intermediate failures are
// logged and swallowed; the error is the listing's failure or that no build at or below the target has a
// document. Blocks the calling thread, so any plain thread may call it.
[[nodiscard]] std::expected<BuildConstants, krev_core::ErrorReport> fetch_constants_for_build(
    std::uint32_t target_build, std::optional<std::string_view> version);

}  // namespace krev_data_mgr::constants
