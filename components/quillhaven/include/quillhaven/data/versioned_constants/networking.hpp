#pragma once
// The messages of the networking thread as the application sees them: the jobs it is sent and the results
// it hands back through a UI channel. The thread itself belongs to the networking layer.

#include "quillhaven/data/network/release_check.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven::data::versioned_constants {

// Fetches the constants of exactly this build into its per-build file.
struct FetchVersionedConstants final : state::tab_state::NetworkJob {
  FetchVersionedConstants(std::optional<std::string> version_text, std::uint32_t build_number)
      : version(std::move(version_text)), build(build_number) {}
  std::optional<std::string> version;  // "major.minor.patch"
  std::uint32_t build = 0;
};

// Fetches the newest constants document unless its commit is `known_commit`.
struct FetchLatestConstants final : state::tab_state::NetworkJob {
  explicit FetchLatestConstants(std::optional<std::string> commit) : known_commit(std::move(commit)) {}
  std::optional<std::string> known_commit;
};

// Downloads the expected values of the personal rating.
struct FetchPersonalRatingData final : state::tab_state::NetworkJob {};

// Asks the source host for the program's latest release; served whenever it arrives, and no part of the
// program sends it yet.
struct CheckForAppUpdates final : state::tab_state::NetworkJob {};

struct NetworkEvent {
  struct UpdateAvailable {
    std::unique_ptr<const network::ReleaseRecord> release;  // the whole record of the newer release, never null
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
  using Value = std::variant<UpdateAvailable, UpToDate, UpdateCheckFailed, ConstantsFetched, ConstantsUnchanged,
                             ConstantsFetchFailed, RatingDataFetched, RatingDataFetchFailed, VersionedConstantsReady,
                             VersionedConstantsFetchFailed>;
  Value value;
};

// The receiving end of the results as the application object holds it until the frame takes it over.
class NetworkingResults final : public state::tab_state::NetworkResultReceiver {
 public:
  explicit NetworkingResults(util::ui_channel::UiReceiver<NetworkEvent> events) : receiver(std::move(events)) {}
  util::ui_channel::UiReceiver<NetworkEvent> receiver;
};

}  // namespace quillhaven::data::versioned_constants
