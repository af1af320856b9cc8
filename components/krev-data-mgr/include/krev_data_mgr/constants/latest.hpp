#pragma once
// The repository's latest constants document ("data/latest.json"), downloaded only when the repository
// has moved past the commit whose document the caller holds.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "krev_data_mgr/constants/repo.hpp"

namespace krev_data_mgr::constants {

struct LatestConstants {
  std::string document;  // the body exactly as served: not parsed, possibly empty
  std::string commit;    // the newest commit's id, what the caller passes as known_commit next time
};

// The "sha" of the last record of a commit listing's body (a JSON array of objects, each with a text
// "sha"), or why the body is no such listing.
[[nodiscard]] std::expected<std::string, std::string> newest_listed_commit(std::string_view body);

// Nothing when the newest commit is `known_commit` (compared byte for byte); one request then, two
// otherwise. A failure has been logged once. Blocks the calling thread, so any plain thread may call it;
// each request takes the process-wide client anew.
[[nodiscard]] std::expected<std::optional<LatestConstants>, ConstantsFetchError> fetch_latest_constants_file(
    std::optional<std::string_view> known_commit);

}  // namespace krev_data_mgr::constants
