#pragma once
// The messages of the networking thread as the application sees them: the jobs it is sent and the results
// it hands back through a UI channel. The thread itself belongs to the networking layer.

#include "quillhaven/state/tab_state/tab_state.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven::versioned_constants {

// Fetches the constants of exactly this build into its per-build file.
struct FetchVersionedConstants final : tab_state::NetworkJob {
  FetchVersionedConstants(std::optional<std::string> version_text, std::uint32_t build_number)
      : version(std::move(version_text)), build(build_number) {}
  std::optional<std::string> version;  // "major.minor.patch"
  std::uint32_t build = 0;
};

// Fetches the newest constants document unless its commit is `known_commit`.
struct FetchLatestConstants final : tab_state::NetworkJob {
  explicit FetchLatestConstants(std::optional<std::string> commit) : known_commit(std::move(commit)) {}
  std::optional<std::string> known_commit;
};

struct NetworkingResult {
  struct UpdateAvailable {
    std::string tag_name;
  };
  struct UpToDate {};
  struct UpdateCheckFailed {
    std::string error;
  };
  struct ConstantsFetched {
    std::string json;
    std::optional<std::string> commit;
  };
  struct ConstantsUnchanged {};
  struct ConstantsFetchFailed {
    std::string error;
  };
  struct RatingDataFetched {
    std::vector<std::uint8_t> bytes;
  };
  struct RatingDataFetchFailed {
    std::string error;
  };
  struct VersionedConstantsReady {
    std::uint32_t build = 0;
    bool already_on_disk = false;
  };
  struct VersionedConstantsFetchFailed {
    std::uint32_t build = 0;
    std::string error;
  };
  std::variant<UpdateAvailable, UpToDate, UpdateCheckFailed, ConstantsFetched, ConstantsUnchanged,
               ConstantsFetchFailed, RatingDataFetched, RatingDataFetchFailed, VersionedConstantsReady,
               VersionedConstantsFetchFailed>
      value;
};

}  // namespace quillhaven::versioned_constants
