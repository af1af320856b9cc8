#include "krev_data_mgr/download_repo/objects.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "bounded_tasks.hpp"
#include "krev_core/logging.hpp"
#include "krev_data_mgr/cas.hpp"

namespace krev_data_mgr::download_repo {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  static const auto log = krev_core::logging::get(LOG_TARGET);
  return log;
}

krev_core::ErrorReport cancelled_report() { return krev_core::ErrorReport("object download cancelled"); }

// Verified objects up to this many bytes in all wait for the store's own threads, so a download goes on
// with its next request instead of waiting for the disk (every object is fsynced before it is renamed).
// Memory stays within the objects in transfer plus this; a larger object is stored by its downloader.
constexpr std::size_t kStoreQueueBytes = std::size_t{32} << 20;
// Storers mostly wait for fsync; more of them than downloaders keep the queue short.
constexpr std::size_t kStorers = 2 * MAX_PARALLEL_OBJECTS;

}  // namespace

std::optional<std::string> object_url(std::string_view raw_base, std::string_view hash) {
  if (!is_content_hash(hash)) return std::nullopt;
  return fmt::format("{}/common/{}/{}", raw_base, hash.substr(0, 2), hash.substr(2));
}

ObjectGetter repository_object_getter(http::ClientHandle client) {
  return [client = std::move(client)](const std::string& url, const GetOptions& options) {
    return get_with_retry(client, url, options);
  };
}

namespace {

// The bytes of one object that hashed to its name, or how its task ended without them.
std::variant<std::string, ObjectOutcome> fetch_verified(const ObjectGetter& get, const std::string& raw_base,
                                                        const std::string& hash, const ObjectDownloadOptions& options) {
  using Failed = ObjectOutcome::Failed;
  const auto url = object_url(raw_base, hash);
  if (!url) {
    // The name comes from downloaded metadata: shown escaped, and only its start.
    return ObjectOutcome{Failed{
        krev_core::ErrorReport(fmt::format("content object name {:?} is not a content hash; nothing was requested",
                                           std::string_view(hash).substr(0, 64)))}};
  }
  const std::stop_token stop = options.stop;
  http::Sleeper& sleeper = options.sleeper ? *options.sleeper : http::real_sleeper();
  const GetOptions request{options.max_object_bytes, stop, &sleeper};
  for (int attempt = 1;; ++attempt) {
    if (stop.stop_requested()) return ObjectOutcome{Failed{cancelled_report()}};
    auto fetched = get(*url, request);
    if (!fetched) return ObjectOutcome{Failed{std::move(fetched).error()}};
    if (!*fetched) {
      return ObjectOutcome{Failed{krev_core::ErrorReport(fmt::format("content object {} missing from remote", hash))}};
    }
    std::string actual = content_hash(**fetched);
    if (actual == hash) return std::move(**fetched);
    if (attempt >= MAX_ATTEMPTS) return ObjectOutcome{ObjectOutcome::Corrupt{hash, std::move(actual)}};
    const auto delay = FIRST_RETRY_DELAY * (1 << (attempt - 1));
    logger()->warn("hash mismatch for {} (got {}, attempt {}/{}), retrying in {}", hash, actual, attempt, MAX_ATTEMPTS,
                   http::format_delay(delay));
    fetched->reset();
    sleeper.sleep(delay, stop);
  }
}

ObjectOutcome store_verified(const fs::path& cas_root, const std::string& hash, const std::string& bytes) {
  try {
    // put takes a present object of the right size as stored; one we were asked for may be corrupt at rest,
    // so a present one is checked first, which removes it when it does not match.
    CasStore::check(cas_root, hash);
    auto stored = CasStore::put(cas_root, bytes);
    if (!stored) return {ObjectOutcome::Failed{std::move(stored).error()}};
  } catch (const std::exception& e) {
    return {ObjectOutcome::Failed{krev_core::ErrorReport(fmt::format("CAS store task failed: {}", e.what()))}};
  }
  return {ObjectOutcome::Stored{}};
}

}  // namespace

ObjectOutcome download_object(const ObjectGetter& get, const std::string& raw_base, const fs::path& cas_root,
                              const std::string& hash, const ObjectDownloadOptions& options) {
  auto fetched = fetch_verified(get, raw_base, hash, options);
  if (auto* outcome = std::get_if<ObjectOutcome>(&fetched)) return std::move(*outcome);
  return store_verified(cas_root, hash, std::get<std::string>(fetched));
}

krev_core::ErrorReport report_corrupt_object(const BuildEntry& entry, const BuildMetadata& metadata,
                                             const std::string& expected, const std::string& actual) {
  CorruptObjectError error{entry.build, entry.version, expected, actual, metadata.paths_with_hash(expected)};
  logger()->error(
      "build {} ({}) references corrupt content object {} (hashed to {}) after {} attempts; it backs {} file(s): {}",
      error.build, error.version, error.expected_hash, error.actual_hash, MAX_ATTEMPTS, error.paths.size(),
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
  if (total == 0) return {};

  struct Finished {
    std::size_t index;
    std::expected<ObjectOutcome, std::string> outcome;  // the error: the text of a task that threw
  };
  struct Verified {
    std::size_t index;
    std::string bytes;
  };
  // One lock and one condition for the whole stage: the caller waits for ends, storers for objects,
  // downloaders for room in the store queue.
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable_any changed;
  std::deque<Finished> finished;
  std::deque<Verified> verified;
  std::size_t verified_bytes = 0;  // queued or being stored
  std::size_t downloaders_left = std::min(total, MAX_PARALLEL_OBJECTS);
  std::atomic<std::size_t> next{0};

  auto finish = [&](std::size_t index, std::expected<ObjectOutcome, std::string> outcome) {
    {
      std::lock_guard lock(mutex);
      finished.push_back({index, std::move(outcome)});
    }
    changed.notify_all();
  };

  auto downloader = [&] {
    const std::stop_token token = stop.get_token();
    ObjectDownloadOptions task = options;
    task.stop = token;
    while (!token.stop_requested()) {
      const std::size_t index = next.fetch_add(1);
      if (index >= total) break;
      try {
        auto fetched = fetch_verified(get, raw_base, hashes[index], task);
        if (auto* outcome = std::get_if<ObjectOutcome>(&fetched)) {
          finish(index, std::move(*outcome));
          continue;
        }
        std::string& bytes = std::get<std::string>(fetched);
        // What a body holds in memory is its capacity, which may exceed its size.
        const std::size_t held = bytes.capacity();
        if (held > kStoreQueueBytes) {
          finish(index, store_verified(cas_root, hashes[index], bytes));
          continue;
        }
        std::unique_lock lock(mutex);
        if (!changed.wait(lock, token, [&] { return verified_bytes + held <= kStoreQueueBytes; })) break;
        verified_bytes += held;
        verified.push_back({index, std::move(bytes)});
        lock.unlock();
        changed.notify_all();
      } catch (...) {
        finish(index, std::unexpected(detail::exception_text(std::current_exception())));
      }
    }
    {
      std::lock_guard lock(mutex);
      --downloaders_left;
    }
    changed.notify_all();
  };

  // Storers drain the queue even after a stop: verified bytes are as good as stored, and nothing of them
  // is left half written.
  auto storer = [&] {
    for (;;) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !verified.empty() || downloaders_left == 0; });
      if (verified.empty()) return;
      Verified item = std::move(verified.front());
      verified.pop_front();
      lock.unlock();
      std::expected<ObjectOutcome, std::string> outcome = std::unexpected(std::string());
      try {
        outcome = store_verified(cas_root, hashes[item.index], item.bytes);
      } catch (...) {
        outcome = std::unexpected(detail::exception_text(std::current_exception()));
      }
      const std::size_t size = item.bytes.capacity();
      std::string().swap(item.bytes);
      {
        std::lock_guard relock(mutex);
        verified_bytes -= size;
        finished.push_back({item.index, std::move(outcome)});
      }
      changed.notify_all();
    }
  };

  std::size_t done = 0;
  std::optional<krev_core::ErrorReport> failure;
  bool cancelled = false;
  {
    // Forwards a cancel from outside to the tasks; registered before any thread starts.
    std::stop_callback forward(options.stop, [&] {
      stop.request_stop();
      std::lock_guard lock(mutex);
      changed.notify_all();
    });
    // Downloaders are joined before storers, and both before the state they share goes.
    std::vector<std::jthread> storers;
    std::vector<std::jthread> downloaders;
    for (std::size_t i = 0, n = std::min(total, kStorers); i < n; ++i) storers.emplace_back(storer);
    for (std::size_t i = 0, n = downloaders_left; i < n; ++i) downloaders.emplace_back(downloader);

    while (done < total) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !finished.empty() || options.stop.stop_requested(); });
      if (options.stop.stop_requested()) {
        cancelled = true;
        break;
      }
      Finished item = std::move(finished.front());
      finished.pop_front();
      lock.unlock();
      if (!item.outcome) {
        failure = krev_core::ErrorReport(std::move(item.outcome).error()).context("download task failed");
        break;
      }
      if (std::holds_alternative<ObjectOutcome::Stored>(item.outcome->value)) {
        progress(++done, total);
      } else if (auto* corrupt = std::get_if<ObjectOutcome::Corrupt>(&item.outcome->value)) {
        failure = report_corrupt_object(entry, metadata, corrupt->expected, corrupt->actual);
        break;
      } else {
        failure = std::move(std::get<ObjectOutcome::Failed>(item.outcome->value).report);
        break;
      }
    }
    stop.request_stop();
  }
  if (cancelled) return std::unexpected(cancelled_report());
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

std::expected<void, krev_core::ErrorReport> download_objects_parallel(
    const http::ClientHandle& client, const std::string& raw_base, const fs::path& cas_root,
    std::span<const std::string> hashes, const BuildEntry& entry, const BuildMetadata& metadata,
    const ObjectProgress& progress, const ObjectDownloadOptions& options) {
  return download_objects_parallel(repository_object_getter(client), raw_base, cas_root, hashes, entry, metadata,
                                   progress, options);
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
