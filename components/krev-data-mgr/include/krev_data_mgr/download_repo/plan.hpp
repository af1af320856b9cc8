#pragma once
// The plan of a game-data download: for each requested build, whether the data repository publishes it
// (exactly or as a nearby build of the same version) and whether its file list can be read, and how many
// distinct content objects the selected builds still lack locally. Planning only reads.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "krev_core/error_report.hpp"
#include "krev_core/game_version.hpp"
#include "krev_data_mgr/download_repo/client.hpp"
#include "krev_data_mgr/http.hpp"

namespace krev_data_mgr::download_repo {

struct BuildRequest {
  std::uint32_t build = 0;
  std::optional<std::string> version;  // "14.1.0"

  // The build of `version` (which carries a build number) with its "major.minor.patch".
  static BuildRequest from_version(const krev_core::GameVersion& version) {
    return {version.build,
            std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch)};
  }
  bool operator==(const BuildRequest&) const = default;
};

struct BuildAvailability {
  // The index has the requested build, and its file list was read.
  struct Exact {
    bool operator==(const Exact&) const = default;
  };
  // The nearest build of the requested version was taken instead, and its file list was read.
  struct Nearest {
    std::string version;
    std::uint32_t build = 0;
    bool operator==(const Nearest&) const = default;
  };
  // Nothing matches, or the matched build's metadata.toml does not exist in the repository.
  struct Unpublished {
    bool operator==(const Unpublished&) const = default;
  };
  // A build matches, but its metadata.toml could not be downloaded or read.
  struct Unreachable {
    bool operator==(const Unreachable&) const = default;
  };
  // The alternative's index is the case number the download dialog switches on.
  std::variant<Exact, Nearest, Unpublished, Unreachable> value;
  bool operator==(const BuildAvailability&) const = default;
};

struct PlannedBuild {
  std::uint32_t build = 0;
  std::optional<std::string> version;
  BuildAvailability availability;
  bool operator==(const PlannedBuild&) const = default;
};

struct DownloadPlan {
  std::vector<PlannedBuild> resolved;  // one per request, in request order
  // Distinct content hashes of all builds whose file list was read that the local store lacks.
  std::uint64_t unique_missing_objects = 0;
};

// Reads the remote builds.toml and, one after the other, the metadata.toml of each distinct matched build;
// `cas_root` is the local store's `common` folder. The only error is that of reading the remote index.
// `options` carry the requests' stop token and sleeper.
[[nodiscard]] std::expected<DownloadPlan, krev_core::ErrorReport> plan_download(const http::ClientHandle& client,
                                                                                const std::string& raw_base,
                                                                                const std::filesystem::path& cas_root,
                                                                                std::span<const BuildRequest> builds,
                                                                                const GetOptions& options = {});

}  // namespace krev_data_mgr::download_repo
