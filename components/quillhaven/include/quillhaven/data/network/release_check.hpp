#pragma once
// The release check: the latest release of the program's own repository at the source-hosting service's
// REST API, and whether its version is newer than the running program's. Served by the networking thread;
// nothing in the program asks for it yet.

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/constants/repo.hpp"

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven::data::network {

inline constexpr std::string_view PROGRAM_VERSION = "1.0.2";
inline constexpr std::string_view DEFAULT_GITHUB_API_URL = "https://api.github.com";
inline constexpr std::string_view DEFAULT_RELEASE_OWNER = "quillhaven";
inline constexpr std::string_view DEFAULT_RELEASE_REPOSITORY = "quillhaven";
// A release record is a few kilobytes; anything far larger is not one.
inline constexpr std::size_t kMaxReleaseRecordBytes = 1024 * 1024;
inline constexpr int kMaxReleaseJsonDepth = 32;

struct ReleaseAsset {
  std::string name;
  std::uint64_t size = 0;
  std::string browser_download_url;
  bool operator==(const ReleaseAsset&) const = default;
};

// The fields of the REST API's release object that the program keeps.
struct ReleaseRecord {
  std::string tag_name;
  std::string name;
  std::string body;
  std::string html_url;
  std::string published_at;
  std::vector<ReleaseAsset> assets;
  bool operator==(const ReleaseRecord&) const = default;
};

// SemVer 2.0.0: three numbers without leading zeros, an optional pre-release after "-", optional build
// metadata after "+".
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers
  std::vector<std::string> build;  // dot-separated identifiers
};
[[nodiscard]] std::expected<SemVer, std::string> parse_semver(std::string_view text);
// Numbers, then pre-release as SemVer orders it (none ranks above any), then build metadata (none ranks
// below any, identifiers compared as pre-release identifiers are).
std::strong_ordering compare_versions(const SemVer& a, const SemVer& b);

// The release record of an answer body; the error is the decoder's text.
[[nodiscard]] std::expected<ReleaseRecord, std::string> parse_release_record(std::string_view body);

// Where the program's releases are: the REST API's base address (a setting) and the repository.
struct ReleaseSource {
  std::string api_url = std::string(DEFAULT_GITHUB_API_URL);
  std::string owner = std::string(DEFAULT_RELEASE_OWNER);
  std::string repository = std::string(DEFAULT_RELEASE_REPOSITORY);
};

// GET /repos/{owner}/{repository}/releases/latest through `client`, whose base is the release API; the
// answer is bounded before it is decoded, and a status outside 200 to 299 is a failure.
[[nodiscard]] std::expected<ReleaseRecord, krev_core::ErrorReport> fetch_latest_release(
    const krev_data_mgr::constants::RestApiClient& client, const ReleaseSource& source);

struct AppUpdateCheck {
  struct UpdateAvailable {
    ReleaseRecord release;
  };
  struct UpToDate {};
  struct Failed {
    std::string message;
  };
  std::variant<UpdateAvailable, UpToDate, Failed> value;
};

// The job: fetches through `fetch`, compares the tag (its first character dropped) with PROGRAM_VERSION.
// A failed fetch is logged at warning level (target task::networking); an unparsable tag is not logged.
AppUpdateCheck check_for_app_updates(const std::function<std::expected<ReleaseRecord, std::string>()>& fetch);

}  // namespace quillhaven::data::network
