#include "krev_data_mgr/download_repo/objects.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <condition_variable>
#include <mutex>

#include "bounded_tasks.hpp"
#include "krev_core/logging.hpp"
#include "krev_data_mgr/cas.hpp"

namespace krev_data_mgr::download_repo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "krev_data_mgr::download_repo";

std::shared_ptr<spdlog::logger> logger() {
  static const auto log = krev_core::logging::get(kLogTarget);
  return log;
}

// "500ms", "1s", "2s": a number and its unit, with no space between.
std::string delay_text(std::chrono::milliseconds delay) {
  if (delay.count() % 1000 == 0) return fmt::format("{}s", delay.count() / 1000);
  return fmt::format("{}ms", delay.count());
}

void wait_or_stop(std::chrono::milliseconds delay, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, delay, [] { return false; });
}

krev_core::ErrorReport cancelled_report() { return krev_core::ErrorReport("object download cancelled"); }

}  // namespace

std::optional<std::string> object_url(std::string_view raw_base, std::string_view hash) {
  if (!is_content_hash(hash)) return std::nullopt;
  return fmt::format("{}/common/{}/{}", raw_base, hash.substr(0, 2), hash.substr(2));
}

ObjectOutcome download_object(const ObjectGetter& get, const std::string& raw_base, const fs::path& cas_root,
                              const std::string& hash, const ObjectDownloadOptions& options) {
  using Failed = ObjectOutcome::Failed;
  const auto url = object_url(raw_base, hash);
  if (!url) {
    return {Failed{krev_core::ErrorReport(
        fmt::format("content object name {:?} is not a content hash; nothing was requested", hash))}};
  }
  const std::stop_token stop = options.stop;
  std::optional<std::string> body;
  for (unsigned attempt = 1;; ++attempt) {
    if (stop.stop_requested()) return {Failed{cancelled_report()}};
    auto fetched = get(*url, stop, options.max_object_bytes);
    if (!fetched) return {Failed{std::move(fetched).error()}};
    if (!*fetched) return {Failed{krev_core::ErrorReport(fmt::format("content object {} missing from remote", hash))}};
    body = std::move(**fetched);
    std::string actual = content_hash(*body);
    if (actual == hash) break;
    if (attempt >= MAX_OBJECT_DOWNLOADS) return {ObjectOutcome::Corrupt{hash, std::move(actual)}};
    const std::chrono::milliseconds delay{500 << (attempt - 1)};
    logger()->warn("hash mismatch for {} (got {}, attempt {}/{}), retrying in {}", hash, actual, attempt,
                   MAX_OBJECT_DOWNLOADS, delay_text(delay));
    body.reset();
    if (options.sleep) {
      options.sleep(delay, stop);
    } else {
      wait_or_stop(delay, stop);
    }
  }
  try {
    // put takes a present object of the right size as stored; one we were asked for may be corrupt at rest,
    // so a present one is checked first, which removes it when it does not match.
    CasStore::check(cas_root, hash);
    auto stored = CasStore::put(cas_root, *body);
    if (!stored) return {Failed{std::move(stored).error()}};
  } catch (const std::exception& e) {
    return {Failed{krev_core::ErrorReport(fmt::format("CAS store task failed: {}", e.what()))}};
  }
  return {ObjectOutcome::Stored{}};
}

krev_core::ErrorReport report_corrupt_object(const BuildEntry& entry, const BuildMetadata& metadata,
                                             const std::string& expected, const std::string& actual) {
  CorruptObjectError error{entry.build, entry.version, expected, actual, metadata.paths_with_hash(expected)};
  logger()->error(
      "build {} ({}) references corrupt content object {} (hashed to {}) after {} attempts; it backs {} file(s): {}",
      error.build, error.version, error.expected_hash, error.actual_hash, MAX_OBJECT_DOWNLOADS, error.paths.size(),
      fmt::join(error.paths, ", "));
  std::string text = error.fmt();
  return krev_core::ErrorReport::from(std::move(error), std::move(text));
}

std::expected<void, krev_core::ErrorReport> download_objects_parallel(
    const ObjectGetter& get, const std::string& raw_base, const fs::path& cas_root, std::span<const std::string> hashes,
    const BuildEntry& entry, const BuildMetadata& metadata, const ObjectProgress& progress,
    const ObjectDownloadOptions& options) {
  const std::size_t total = hashes.size();
  progress(0, total);
  std::size_t done = 0;
  std::optional<krev_core::ErrorReport> failure;

  const std::function<ObjectOutcome(std::size_t, std::stop_token)> job = [&](std::size_t index, std::stop_token stop) {
    ObjectDownloadOptions task = options;
    task.stop = std::move(stop);
    return download_object(get, raw_base, cas_root, hashes[index], task);
  };
  const std::function<bool(std::size_t, std::expected<ObjectOutcome, std::string> &&)> take =
      [&](std::size_t, std::expected<ObjectOutcome, std::string>&& ended) {
        if (!ended) {
          failure = krev_core::ErrorReport(std::move(ended).error()).context("download task failed");
          return false;
        }
        if (std::holds_alternative<ObjectOutcome::Stored>(ended->value)) {
          progress(++done, total);
          return true;
        }
        if (auto* corrupt = std::get_if<ObjectOutcome::Corrupt>(&ended->value)) {
          failure = report_corrupt_object(entry, metadata, corrupt->expected, corrupt->actual);
        } else {
          failure = std::move(std::get<ObjectOutcome::Failed>(ended->value).report);
        }
        return false;
      };
  const auto end = detail::run_bounded_tasks<ObjectOutcome>(total, MAX_PARALLEL_OBJECTS, options.stop, job, take);
  if (end == detail::TaskSetEnd::cancelled) return std::unexpected(cancelled_report());
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

std::vector<std::string> objects_to_fetch(const fs::path& cas_root, std::span<const std::string> hashes) {
  std::vector<bool> wanted(hashes.size(), false);
  const std::function<ObjectState(std::size_t, std::stop_token)> job = [&](std::size_t index, std::stop_token) {
    return CasStore::check(cas_root, hashes[index]);
  };
  const std::function<bool(std::size_t, std::expected<ObjectState, std::string> &&)> take =
      [&](std::size_t index, std::expected<ObjectState, std::string>&& state) {
        wanted[index] = !state || *state != ObjectState::intact;
        return true;
      };
  detail::run_bounded_tasks<ObjectState>(hashes.size(), MAX_PARALLEL_OBJECTS, {}, job, take);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    if (wanted[i]) out.push_back(hashes[i]);
  }
  return out;
}

}  // namespace krev_data_mgr::download_repo
