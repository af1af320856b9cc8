/*
 * Downloads content objects over HTTP into the content-addressed store, hashing each body as it is
 * written and naming the file once its SHA-256 fits. download_objects_parallel starts workers that
 * take indexes from a shared counter, run fetch_and_store and queue the outcomes; the calling
 * thread drains that queue, reports progress and ends the stage at the first failure or cancel.
 * Within one object, ObjectFile is the sink the getter writes to: restart() comes before an
 * attempt, body_hash() after it, commit() once the hash matches. objects_to_fetch tells beforehand
 * which hashes are not intact locally.
 */
#include "krev_data_mgr/download_repo/objects.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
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
  static const auto log = krev_core::logging::get("krev_data_mgr::download_repo");
  return log;
}

krev_core::ErrorReport cancelled_report() { return krev_core::ErrorReport("object download cancelled"); }

krev_core::ErrorReport errno_report(int code, std::string context) {
  const std::error_code error(code, std::generic_category());
  return krev_core::ErrorReport::from(error, error.message()).context(std::move(context));
}

krev_core::ErrorReport too_large_report(const std::string& hash, std::size_t cap) {
  return krev_core::ErrorReport(
      fmt::format("content object {} is larger than {} bytes; its download was stopped", hash, cap));
}

// One object's body on its way into the store: written to a temporary file in its shard folder and hashed
// as it arrives, so no body is ever held whole. The file takes the object's name only in commit(); until
// then the store shows nothing of it, and the destructor removes it.
class ObjectFile final : public BodySink {
 public:
  // Touches no disk yet. EVP_MD_CTX_new may give null, which restart() turns into a failure.
  // restart() must run before the first write(), because nothing else initialises the digest.
  ObjectFile(fs::path cas_root, std::string hash, std::size_t cap)
      : cas_root_(std::move(cas_root)), hash_(std::move(hash)), cap_(cap), digest_(EVP_MD_CTX_new()) {}
  // Not copyable: the descriptor, the temporary file and the digest context have this object as
  // their one owner.
  ObjectFile(const ObjectFile&) = delete;
  ObjectFile& operator=(const ObjectFile&) = delete;
  // A successful commit() leaves fd_ at -1 and temporary_ empty, so just the digest context
  // remains to be freed; on an earlier exit the partial file is closed and removed here.
  ~ObjectFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    EVP_MD_CTX_free(digest_);
  }

  void restart() override {
    // size_ and too_large_ belong to one attempt and start over. failure_ stays set, so a disk or
    // digest error is still there to be reported after the getter has tried again.
    size_ = 0;
    too_large_ = false;
    if (failure_) return;
    // Both calls are needed: ftruncate leaves the file offset where it was, so without the lseek a
    // new attempt after 500 bytes would start writing at offset 500, behind a run of zero bytes.
    if (fd_ >= 0 && (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)) {
      fail(errno);
      return;
    }
    if (digest_ == nullptr || EVP_DigestInit_ex(digest_, EVP_sha256(), nullptr) != 1)
      failure_ = krev_core::ErrorReport("SHA-256 is not available");
  }

  bool write(std::string_view piece) override {
    // The file is made with the first bytes: a request that fails leaves the store untouched.
    if (failure_ || (fd_ < 0 && !create())) return false;
    // size_ never exceeds cap_, so the subtraction cannot wrap, while a sum of size_ and the piece
    // size could. With a cap of 100 and 90 bytes held, a piece of 10 fits and one of 11 is refused
    // whole.
    if (piece.size() > cap_ - size_) {
      too_large_ = true;
      return false;
    }
    for (std::size_t done = 0; done < piece.size();) {
      // write() may take fewer bytes than offered, so the loop goes on from `done`. An interrupted
      // call is repeated; a return of 0 sets no errno, hence EIO in its place.
      const ssize_t n = ::write(fd_, piece.data() + done, piece.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fail(n < 0 ? errno : EIO);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    // Hashed after the whole piece is in the file, so the digest and size_ cover the same bytes; a
    // piece that failed half way counts in neither.
    EVP_DigestUpdate(digest_, piece.data(), piece.size());
    size_ += piece.size();
    return true;
  }

  // Tells why write() returned false: a value here means a local disk or digest error, otherwise
  // the cap was hit and too_large() is set.
  const std::optional<krev_core::ErrorReport>& failure() const { return failure_; }
  bool too_large() const { return too_large_; }

  // The content hash of what the last attempt delivered.
  std::string body_hash() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // Finalising ends the digest, so restart() has to run before any further write().
    EVP_DigestFinal_ex(digest_, digest.data(), &length);
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string text(kContentHashLength, '0');
    for (std::size_t i = 0; i < kContentHashLength / 2; ++i) {
      // One byte gives two digits, high half first: 0xaf becomes 'a', then 'f'. The digits are
      // lower case, and fetch_and_store compares them with the object's name as text.
      text[2 * i] = kHex[digest[i] >> 4];
      text[2 * i + 1] = kHex[digest[i] & 0x0f];
    }
    return text;
  }

  // Makes the bytes durable, then gives them the object's name; an object already there (the same bytes,
  // or damaged ones) is replaced in one step.
  std::expected<void, krev_core::ErrorReport> commit() {
    if (!failure_ && fd_ < 0) create();  // an empty object
    if (failure_) return std::unexpected(*failure_);
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) return std::unexpected(errno_report(errno, "Failed to write CAS object " + temporary_));
    }
    // close() can still report a failed write, so its result decides whether the rename happens.
    // fd_ is given up before that, or the destructor would close the same number again, which
    // another thread may hold by then.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return std::unexpected(errno_report(errno, "Failed to write CAS object " + temporary_));
    // hash_ must have the content-hash form here; fetch_and_store builds an ObjectFile only after
    // object_url has accepted the name.
    const fs::path object = *CasStore::object_path(cas_root_, hash_);
    if (::rename(temporary_.c_str(), object.c_str()) != 0)
      return std::unexpected(errno_report(errno, "Failed to store CAS object " + object.string()));
    // The rename used up the temporary name; clearing it leaves the destructor nothing to unlink.
    temporary_.clear();
    return {};
  }

 private:
  bool create() {
    // The temporary file goes into the folder of the final object, so the rename in commit() stays
    // within one directory and can replace the target in a single step.
    const fs::path shard = CasStore::object_path(cas_root_, hash_)->parent_path();
    std::error_code error;
    fs::create_directories(shard, error);
    if (error) {
      failure_ = krev_core::ErrorReport::from(error, error.message())
                     .context(fmt::format("Failed to create CAS directory {}", shard.string()));
      return false;
    }
    // Temporary names of the store's own form, which the sweep removes when a crash leaves one behind.
    static std::atomic<std::uint64_t> counter{0};
    for (;;) {
      std::string name = (shard / fmt::format(".{}.{}.d{}.tmp", std::string_view(hash_).substr(2),
                                              static_cast<long>(::getpid()), counter.fetch_add(1)))
                             .string();
      // O_EXCL refuses a name that exists, and the loop then tries the next counter value. Process
      // id and counter keep programs and threads apart, even when two of them fetch the same hash.
      fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd_ >= 0) {
        // Set only once the open has succeeded, so the destructor cannot unlink a file that this
        // object did not make.
        temporary_ = std::move(name);
        return true;
      }
      if (errno != EEXIST) {
        failure_ = errno_report(errno, "Failed to write CAS object " + name);
        return false;
      }
    }
  }

  void fail(int code) { failure_ = errno_report(code, "Failed to write CAS object " + temporary_); }

  fs::path cas_root_;
  std::string hash_;
  std::size_t cap_;
  EVP_MD_CTX* digest_;
  // -1 until the first write() makes the file, and again after commit() has closed it.
  int fd_ = -1;
  std::string temporary_;
  std::size_t size_ = 0;
  bool too_large_ = false;
  std::optional<krev_core::ErrorReport> failure_;
};

}  // namespace

std::optional<std::string> object_url(std::string_view raw_base, std::string_view hash) {
  // A hash starting with "ab12" gives <raw_base>/common/ab/12..., two characters for the folder
  // and the rest for the file. A name of another form gives nullopt and never becomes part of a
  // URL.
  if (!is_content_hash(hash)) return std::nullopt;
  return fmt::format("{}/common/{}/{}", raw_base, hash.substr(0, 2), hash.substr(2));
}

ObjectGetter repository_object_getter(http::ClientHandle client) {
  // The closure owns the client handle. get_with_retry handles retries of the request itself; the
  // attempts in fetch_and_store are counted apart from these and cover bodies that arrived with
  // the wrong hash.
  return [client = std::move(client)](const std::string& url, const GetOptions& options) {
    return get_with_retry(client, url, options);
  };
}

namespace {

// Fetches one object into its temporary file until its bytes hash to its name (up to MAX_ATTEMPTS
// downloads), then gives the file the object's name.
ObjectOutcome fetch_and_store(const ObjectGetter& get, const std::string& raw_base, const fs::path& cas_root,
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
  // One file serves all attempts. Every return before commit() destroys it, and the partial bytes
  // with it.
  ObjectFile file(cas_root, hash, options.max_object_bytes);
  const GetOptions request{options.max_object_bytes, stop, &sleeper, &file};
  // Only a hash mismatch comes round again; a failed request, a missing object, a disk error or a
  // body over the cap returns at once.
  for (int attempt = 1;; ++attempt) {
    // Also catches a stop that came during the sleep at the end of the previous round.
    if (stop.stop_requested()) return ObjectOutcome{Failed{cancelled_report()}};
    file.restart();
    auto fetched = get(*url, request);
    // The sink is asked before the getter's result: when write() refused the bytes, its reason is
    // the real one, whatever error the getter made of it.
    if (file.failure()) return ObjectOutcome{Failed{*file.failure()}};
    if (file.too_large()) return ObjectOutcome{Failed{too_large_report(hash, options.max_object_bytes)}};
    if (!fetched) {
      const auto* error = fetched.error().find<http::HttpError>();
      if (error != nullptr && error->kind == http::HttpError::Kind::TooLarge)
        return ObjectOutcome{Failed{too_large_report(hash, options.max_object_bytes)}};
      return ObjectOutcome{Failed{std::move(fetched).error()}};
    }
    if (!*fetched) {
      return ObjectOutcome{Failed{krev_core::ErrorReport(fmt::format("content object {} missing from remote", hash))}};
    }
    // A getter may hand the body back whole instead of writing it to the sink.
    if (!(*fetched)->empty()) {
      // Drops what the sink may already hold, so the whole body is not appended to a streamed part
      // and hashed together with it.
      file.restart();
      if (!file.write(**fetched)) {
        if (file.failure()) return ObjectOutcome{Failed{*file.failure()}};
        return ObjectOutcome{Failed{too_large_report(hash, options.max_object_bytes)}};
      }
      // Frees the whole body before the hash check, a possible sleep and the commit.
      fetched->reset();
    }
    std::string actual = file.body_hash();
    if (actual == hash) break;
    if (attempt >= MAX_ATTEMPTS) return ObjectOutcome{ObjectOutcome::Corrupt{hash, std::move(actual)}};
    // Doubles each round: attempt 1 is followed by FIRST_RETRY_DELAY, attempt 2 by twice that,
    // attempt 3 by four times. The last attempt has already returned Corrupt without a wait.
    const auto delay = FIRST_RETRY_DELAY * (1 << (attempt - 1));
    logger()->warn("hash mismatch for {} (got {}, attempt {}/{}), retrying in {}", hash, actual, attempt, MAX_ATTEMPTS,
                   http::format_delay(delay));
    sleeper.sleep(delay, stop);
  }
  try {
    if (auto stored = file.commit(); !stored) return {Failed{std::move(stored).error()}};
  } catch (const std::exception& e) {
    return {Failed{krev_core::ErrorReport(fmt::format("CAS store task failed: {}", e.what()))}};
  }
  return {ObjectOutcome::Stored{}};
}

}  // namespace

ObjectOutcome download_object(const ObjectGetter& get, const std::string& raw_base, const fs::path& cas_root,
                              const std::string& hash, const ObjectDownloadOptions& options) {
  return fetch_and_store(get, raw_base, cas_root, hash, options);
}

krev_core::ErrorReport report_corrupt_object(const BuildEntry& entry, const BuildMetadata& metadata,
                                             const std::string& expected, const std::string& actual) {
  CorruptObjectError error{entry.build, entry.version, expected, actual, metadata.paths_with_hash(expected)};
  logger()->error(
      "build {} ({}) references corrupt content object {} (hashed to {}) after {} attempts; it backs {} file(s): {}",
      error.build, error.version, error.expected_hash, error.actual_hash, MAX_ATTEMPTS, error.paths.size(),
      fmt::join(error.paths, ", "));
  // The text is made first, because the error is moved from in the next call.
  std::string text = error.fmt();
  return krev_core::ErrorReport::from(std::move(error), std::move(text));
}

std::expected<void, krev_core::ErrorReport> download_objects_parallel(
    const ObjectGetter& get, const std::string& raw_base, const fs::path& cas_root, std::span<const std::string> hashes,
    const BuildEntry& entry, const BuildMetadata& metadata, const ObjectProgress& progress,
    const ObjectDownloadOptions& options) {
  const std::size_t total = hashes.size();
  // Called on the caller's own thread, here and after each stored object, so the callback needs no
  // locking against the workers. An empty list still gets this one call.
  progress(0, total);
  if (total == 0) return {};

  struct Finished {
    std::size_t index;
    std::expected<ObjectOutcome, std::string> outcome;  // the error: the text of a task that threw
  };
  // One lock and one condition for the whole stage: the caller waits here for the tasks' ends.
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable_any changed;
  std::deque<Finished> finished;
  // Hands out each index once. Workers that find the list used up push it past the end: with 3
  // hashes, the values 3, 4 and so on just end their loops.
  std::atomic<std::size_t> next{0};

  auto finish = [&](std::size_t index, std::expected<ObjectOutcome, std::string> outcome) {
    {
      std::lock_guard lock(mutex);
      finished.push_back({index, std::move(outcome)});
    }
    changed.notify_all();
  };

  // Each downloader streams its objects into the store itself: no body is ever held in memory.
  auto downloader = [&] {
    const std::stop_token token = stop.get_token();
    ObjectDownloadOptions task = options;
    // The stage's own token replaces the caller's, so that a failure seen by the calling thread
    // stops the other downloads in the same way as a cancel from outside.
    task.stop = token;
    while (!token.stop_requested()) {
      const std::size_t index = next.fetch_add(1);
      if (index >= total) break;
      // An index that was taken must lead to a finish() call even when the fetch throws: the
      // caller waits for that outcome, and an exception leaving the thread function would end the
      // program.
      try {
        finish(index, fetch_and_store(get, raw_base, cas_root, hashes[index], task));
      } catch (...) {
        finish(index, std::unexpected(detail::exception_text(std::current_exception())));
      }
    }
  };

  std::size_t done = 0;
  std::optional<krev_core::ErrorReport> failure;
  bool cancelled = false;
  {
    // Forwards a cancel from outside to the tasks; registered before any thread starts.
    std::stop_callback forward(options.stop, [&] {
      stop.request_stop();
      // The waiter tests the stop flag while it holds this mutex. Taking it before the notify
      // means the waiter has either seen the stop or is already asleep; without it the wake-up
      // could fall between test and sleep and be lost.
      std::lock_guard lock(mutex);
      changed.notify_all();
    });
    // Downloaders are joined before the state they share goes.
    std::vector<std::jthread> downloaders;
    for (std::size_t i = 0, n = std::min(total, MAX_PARALLEL_OBJECTS); i < n; ++i) downloaders.emplace_back(downloader);

    while (done < total) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !finished.empty() || options.stop.stop_requested(); });
      // A cancel wins over outcomes that are still queued.
      if (options.stop.stop_requested()) {
        cancelled = true;
        break;
      }
      Finished item = std::move(finished.front());
      finished.pop_front();
      // Released before the outcome is handled, so workers can queue results while progress() or
      // the error logging runs.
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
    // Must come before the scope ends, where the workers are joined. They watch this source and
    // not the one a jthread brings along, so without this line they would work through the rest of
    // the list after a failure.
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
  // Kept by position, so the result follows the order of `hashes`, duplicates included, in
  // whatever order the checks end.
  std::vector<bool> wanted(hashes.size(), false);
  const std::function<ObjectState(std::size_t, std::stop_token)> job = [&](std::size_t index, std::stop_token) {
    return CasStore::check(cas_root, hashes[index]);
  };
  const std::function<bool(std::size_t, std::expected<ObjectState, std::string> &&)> take =
      [&](std::size_t index, std::expected<ObjectState, std::string>&& state) {
        // A check that ended in an error counts as wanted: the object is fetched again instead of
        // being taken for intact.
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
