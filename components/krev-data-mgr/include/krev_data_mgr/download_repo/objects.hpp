#pragma once
// The download of a build's content objects: up to 16 at once, each checked against its content hash
// before it enters the store, the first object that cannot be had cancelling the others.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/download_repo/client.hpp"
#include "krev_data_mgr/http.hpp"
#include "krev_data_mgr/http_retry.hpp"

namespace krev_data_mgr::download_repo {

// Objects requested at the same time. Each body is written to its temporary file in the store as it
// arrives and hashed on the way, so memory does not grow with the objects' sizes.
inline constexpr std::size_t MAX_PARALLEL_OBJECTS = 16;
// The default cap on one object's answer (the published metadata gives no sizes): the largest game files
// are a few hundred MiB. A body that goes past it is stopped there and its temporary file removed.
inline constexpr std::size_t DEFAULT_MAX_OBJECT_BYTES = std::size_t{1} << 30;

// "{raw_base}/common/{first two}/{rest}": the repository keeps its objects in the store's layout. None for
// a text that is not a content hash, which never becomes part of a URL.
[[nodiscard]] std::optional<std::string> object_url(std::string_view raw_base, std::string_view hash);

// One GET with its retries, as get_with_retry does it: the body, none when the host answered 404, or the
// report of the failure. The program's is get_with_retry on the shared client; tests script their own.
using ObjectGetter = std::function<std::expected<std::optional<std::string>, krev_core::ErrorReport>(
    const std::string& url, const GetOptions& options)>;

// get_with_retry on `client`.
ObjectGetter repository_object_getter(http::ClientHandle client);

// (done, total): objects stored so far of all that were asked for.
using ObjectProgress = std::function<void(std::size_t done, std::size_t total)>;

struct ObjectDownloadOptions {
  std::size_t max_object_bytes = DEFAULT_MAX_OBJECT_BYTES;
  // Cancels the whole stage; objects stored before it stay stored, and nothing is left half written.
  std::stop_token stop;
  // The waits between downloads of an object and between retries of a request; none: real waits.
  http::Sleeper* sleeper = nullptr;
};

// How one object's task ended.
struct ObjectOutcome {
  struct Stored {};
  struct Corrupt {
    std::string expected;
    std::string actual;  // the content hash of the last download
  };
  struct Failed {
    krev_core::ErrorReport report;
  };
  std::variant<Stored, Corrupt, Failed> value;
};

// Fetches one object into a temporary file of the store, checks it against `hash` (up to MAX_ATTEMPTS
// downloads, waiting 500 ms, 1 s and 2 s between them) and only then gives it its name. An object already in
// the store that does not hash to its name is replaced, not taken as present. The getter is handed a
// BodySink in its GetOptions; one that returns the body whole instead is served too.
ObjectOutcome download_object(const ObjectGetter& get, const std::string& raw_base,
                              const std::filesystem::path& cas_root, const std::string& hash,
                              const ObjectDownloadOptions& options = {});

// The report of an object whose every download hashed to `actual`: logged at ERROR, naming the files of
// `metadata` it backs.
krev_core::ErrorReport report_corrupt_object(const BuildEntry& entry, const BuildMetadata& metadata,
                                             const std::string& expected, const std::string& actual);

// Stores every object of `hashes` (distinct), calling `progress` with (0, total) first and then once
// per stored object, in completion order, on the caller's thread. The first object that fails ends the
// call with its report and cancels the rest; objects already stored stay stored. `entry` and `metadata`
// only describe a corrupt object.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> download_objects_parallel(
    const ObjectGetter& get, const std::string& raw_base, const std::filesystem::path& cas_root,
    std::span<const std::string> hashes, const BuildEntry& entry, const BuildMetadata& metadata,
    const ObjectProgress& progress, const ObjectDownloadOptions& options = {});
// The same through get_with_retry on `client`.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> download_objects_parallel(
    const http::ClientHandle& client, const std::string& raw_base, const std::filesystem::path& cas_root,
    std::span<const std::string> hashes, const BuildEntry& entry, const BuildMetadata& metadata,
    const ObjectProgress& progress, const ObjectDownloadOptions& options = {});

// Of `hashes`, those the store lacks or holds with content that does not match the name (such objects are
// removed, so that a download stores them again), in the given order. Present objects are read and hashed,
// up to MAX_PARALLEL_OBJECTS at once.
std::vector<std::string> objects_to_fetch(const std::filesystem::path& cas_root, std::span<const std::string> hashes);

}  // namespace krev_data_mgr::download_repo
