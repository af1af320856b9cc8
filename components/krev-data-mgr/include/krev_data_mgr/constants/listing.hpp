#pragma once
// Which builds the constants repository holds a document for: the listing of "data/versions".

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/constants/repo.hpp"

namespace krev_data_mgr::constants {

// The build numbers of the entries of a contents listing (a JSON array of objects with a "name") whose
// name is a build number followed by ".json", ascending, repeats kept. The error is the reader's text.
[[nodiscard]] std::expected<std::vector<std::uint32_t>, std::string> parse_constants_listing(std::string_view text);

// Lists "data/versions" once through the current client (or `client`). Logs nothing; a failure is a report
// with the context "Failed to list constants builds from GitHub".
[[nodiscard]] std::expected<std::vector<std::uint32_t>, krev_core::ErrorReport> list_constants_builds();
[[nodiscard]] std::expected<std::vector<std::uint32_t>, krev_core::ErrorReport> list_constants_builds(
    const RestApiClient& client);

}  // namespace krev_data_mgr::constants
