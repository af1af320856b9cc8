#pragma once
// The data repository client: the head commit of the repository's main branch through the hosting
// service's REST API, and single files of the repository through its raw-content host. Every request of
// the downloads, the validation and the update check goes through one of these operations. They block the
// calling thread, hold no state and take the HTTP client from their caller, whose user agent, time-outs and
// proxy govern every request.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "krev_core/error_report.hpp"
#include "krev_core/percent_encode.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/http.hpp"
#include "krev_data_mgr/http_retry.hpp"

namespace krev_data_mgr::download_repo {

inline constexpr std::string_view LOG_TARGET = "krev_data_mgr::download_repo";

inline constexpr int MAX_ATTEMPTS = 4;
inline constexpr std::chrono::milliseconds FIRST_RETRY_DELAY{500};

// Caps of the answers read here; objects take theirs from the caller (GetOptions::max_body, objects.hpp).
inline constexpr std::size_t MAX_BUILDS_INDEX_BYTES = 16 * 1024 * 1024;
inline constexpr std::size_t MAX_METADATA_BYTES = 64 * 1024 * 1024;
inline constexpr std::size_t MAX_TIP_BYTES = 16 * 1024 * 1024;
// Any other text file of a build (constants.json), unless the caller gives a cap.
inline constexpr std::size_t MAX_REPO_FILE_BYTES = 64 * 1024 * 1024;
inline constexpr std::size_t MAX_TIP_JSON_DEPTH = 512;

// Where the repository lives; settings of the program, these are the defaults.
struct DataRepository {
  std::string api_base = "https://api.github.com";
  std::string owner = "krev-data";
  std::string repository = "krev-replay-data";
  std::string raw_host = "https://raw.githubusercontent.com";
  // A mirror's whole raw-content address, which need not follow the hosting service's layout.
  std::optional<std::string> raw_base_address;

  // <api_base>/repos/<owner>/<repository>/commits/main
  std::string tip_url() const;
  // <raw_host>/<owner>/<repository>/main, or the mirror's address, without a trailing slash: the
  // `raw_base` of the operations.
  std::string raw_base() const;
};

using krev_core::percent_encode;

// <raw_base>/<dir>/<file>, `dir` percent-encoded; a `dir` that is not one plain folder name
// (is_plain_dir_name) gives an error and never reaches a URL. `file` is a fixed name such as
// "metadata.toml" and is taken as it stands.
[[nodiscard]] std::expected<std::string, krev_core::ErrorReport> build_file_url(std::string_view raw_base,
                                                                                std::string_view dir,
                                                                                std::string_view file);

// Takes a successful answer's body piece by piece, so that it is never held whole.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Before each attempt: what an earlier attempt delivered is void.
  virtual void restart() = 0;
  // False ends the transfer (the sink keeps why).
  virtual bool write(std::string_view piece) = 0;
};

struct GetOptions {
  std::optional<std::size_t> max_body = {};  // none: the client's own cap
  std::stop_token stop = {};                 // ends the transfer and the waits (HttpError::Kind::Cancelled)
  http::Sleeper* sleeper = nullptr;          // none: the real sleep
  BodySink* sink = nullptr;                  // set: a 2xx body goes here and the answer's body stays empty
};

// One GET routine with retries: up to MAX_ATTEMPTS attempts, 500 ms, 1 s and 2 s apart. A 404 gives none
// after one request. Transport failures the client marks transient, 429 and 5xx are retried; other
// statuses from 400 to 599, malformed URLs, redirect loops and oversized answers fail at once. A failure
// is a report on the client's HttpError (find<http::HttpError>()) with the note "failed to GET {url}".
[[nodiscard]] std::expected<std::optional<std::string>, krev_core::ErrorReport> get_with_retry(
    const http::ClientHandle& client, const std::string& url, const GetOptions& options = {});

// get_with_retry, then the bytes as UTF-8 text ("{url} is not valid UTF-8" otherwise). Without a cap of
// the caller's, answers above MAX_REPO_FILE_BYTES fail.
[[nodiscard]] std::expected<std::optional<std::string>, krev_core::ErrorReport> fetch_repo_file(
    const http::ClientHandle& client, const std::string& url, const GetOptions& options = {});

// <raw_base>/builds.toml: "remote builds.toml not found" on a 404, "failed to parse remote builds.toml" as
// the note of a TOML error.
[[nodiscard]] std::expected<BuildsIndex, krev_core::ErrorReport> fetch_remote_builds_index(
    const http::ClientHandle& client, std::string_view raw_base, const GetOptions& options = {});

// The outcome of reading one build's published metadata.
struct RemoteMetadata {
  struct Objects {
    std::set<std::string> hashes;  // every hash of its files and derived maps, once, in byte order
    bool operator==(const Objects&) const = default;
  };
  struct Missing {
    bool operator==(const Missing&) const = default;
  };
  struct Unavailable {
    bool operator==(const Unavailable&) const = default;
  };
  std::variant<Objects, Missing, Unavailable> value;

  bool operator==(const RemoteMetadata&) const = default;
};

// <raw_base>/<dir>/metadata.toml as a set of hashes; never fails. Failures are warnings under LOG_TARGET
// and give Unavailable (a `dir` that is not a plain folder name too), a 404 gives Missing.
[[nodiscard]] RemoteMetadata fetch_remote_metadata(const http::ClientHandle& client, std::string_view raw_base,
                                                   std::string_view dir, const GetOptions& options = {});

// The "sha" of a tip answer: one JSON value nested at most MAX_TIP_JSON_DEPTH deep, only white space
// after it, an object with a string member "sha" (taken as it stands).
[[nodiscard]] std::expected<std::string, krev_core::ErrorReport> parse_repository_tip(std::string_view body);

// One GET of the tip URL (Accept: application/vnd.github+json), no retry: the head commit's hash of main.
[[nodiscard]] std::expected<std::string, krev_core::ErrorReport> fetch_repository_tip(const http::ClientHandle& client,
                                                                                      const std::string& tip_url,
                                                                                      std::stop_token stop = {});

}  // namespace krev_data_mgr::download_repo
