/*
 * Tests the parallel object download in two settings. The first set runs it against an in-process
 * fake whose answers, waits and cancellations are scripted per URL; the second drives the real
 * HTTP client against a local Python server that injects faults on command and counts requests.
 * Both write into a content-addressed store under a temporary folder, with a recorder standing in
 * for retry sleeps and collecting progress reports. A test sets up its answers or faults, runs the
 * download to its end, then compares the result, the call counts and the files left in the store.
 * Sixteen is the pool width that the concurrency and cancellation tests rest on.
 */
#include "krev_data_mgr/download_repo/objects.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include <sys/resource.h>

#include <nlohmann/json.hpp>

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/cas.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using krev_core::ErrorReport;
using krev_data_mgr::BuildEntry;
using krev_data_mgr::BuildMetadata;
using krev_data_mgr::CasStore;
using krev_data_mgr::content_hash;
using krev_data_mgr::CorruptObjectError;
namespace repo = krev_data_mgr::download_repo;

// The `.test` domain is reserved and resolves to no public host; these URLs serve only as lookup
// keys in the fake.
constexpr std::string_view kBase = "http://repo.test/owner/data/main";

// Binary mode keeps the bytes exact for comparison with the published body. A file that cannot be
// opened reads as an empty string, so a missing object shows up as a content mismatch, not as an
// exception.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every regular file below `root`, relative, sorted: the store holds nothing else after a download.
std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> out;
  // The recursive iterator throws on a folder that does not exist, and a download that stored
  // nothing may never have created it. Absent and empty stores therefore give the same result.
  if (!fs::exists(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), root).generic_string());
  }
  std::ranges::sort(out);
  return out;
}

// Python's hashlib, not our hash, says whether every stored object is named by its content: exit status 0
// when every file below `root` is <2 digits>/<18 digits> of its SHA-256.
int python_checks_store(const fs::path& root) {
  // Removing the separators from the relative path must give back the first 20 hex digits, so
  // `ab/cdef...` is compared as `abcdef...`. A leftover temporary file fails the check too, since
  // its name is not its hash. An absent or empty store passes, which is why tests also compare the
  // file list or its size.
  const std::string script =
      "import hashlib, os, sys\n"
      "root = sys.argv[1]\n"
      "bad = [os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs\n"
      "       if hashlib.sha256(open(os.path.join(d, f), 'rb').read()).hexdigest()[:20]\n"
      "          != os.path.relpath(os.path.join(d, f), root).replace(os.sep, '')]\n"
      "sys.exit(1 if bad else 0)\n";
  // The script lies beside the store, not in it, or the walk would count it as a badly named
  // object.
  const fs::path file = root.parent_path() / "check_store.py";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(file) << script;
  return std::system(("python3 '" + file.string() + "' '" + root.string() + "'").c_str());
}

// Dereferences without a check, so it takes only names that `object_url` accepts; the test with
// malformed names calls `object_url` itself.
std::string url_of(const std::string& hash) { return *repo::object_url(kBase, hash); }

// A host scripted per URL: each call takes the next answer of that URL's list (the last one repeats); a URL
// without a script answers with the body registered for it. A gate holds calls back until the test opens
// it or the call's stop token fires.
class FakeHost {
 public:
  using Answer = std::expected<std::optional<std::string>, ErrorReport>;

  // Registration takes no lock, here and in the three setters below, so it has to be finished
  // before a download starts calling from its threads.
  void serve(const std::string& body) { bodies_[url_of(content_hash(body))] = body; }
  // The list needs at least one answer, because the lookup clamps to its last index. A script also
  // wins over a body served for the same URL.
  void script(const std::string& url, std::vector<Answer> answers) { scripts_[url] = std::move(answers); }
  void hold(const std::string& url) { held_.push_back(url); }
  // The answer for `url` waits until this many calls are in flight, itself included, and at least `started`
  // calls were made in all.
  void answer_when_in_flight(const std::string& url, int count, int started = 0) {
    wait_for_[url] = {count, started};
  }
  void release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Blocks until `count` calls are in flight at once, or fails after a generous deadline.
  bool wait_in_flight(int count) {
    std::unique_lock lock(mutex_);
    // Tests the number of calls in flight now, not the peak. The result is the condition's value,
    // so a timeout gives false.
    return changed_.wait_for(lock, 10s, [&] { return in_flight_ >= count; });
  }

  repo::ObjectGetter getter() {
    // The getter captures `this`, so the host must outlive every download that uses it. Of the
    // options only the stop token is passed on.
    return [this](const std::string& url, const repo::GetOptions& options) { return get(url, options.stop); };
  }

  int calls(const std::string& url) const {
    std::lock_guard lock(mutex_);
    const auto it = calls_.find(url);
    return it == calls_.end() ? 0 : it->second;
  }
  int total_calls() const {
    std::lock_guard lock(mutex_);
    int sum = 0;
    for (const auto& [url, n] : calls_) sum += n;
    return sum;
  }
  int peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
  }
  int stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

  // The first this many calls wait until as many are in flight at once, then a moment longer for one too
  // many to show.
  int fill_to = 0;

 private:
  // Runs on the downloader's threads, several at once. The mutex is held throughout except inside
  // the waits, which release it; that is how other calls can enter and raise the in-flight count
  // while this one is parked.
  Answer get(const std::string& url, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Post-increment gives a zero-based index for this URL, and a URL not seen before starts from
    // 0. `overall` numbers the calls across all URLs in the same way.
    const int nth = calls_[url]++;
    const int overall = started_++;
    ++in_flight_;
    peak_ = std::max(peak_, in_flight_);
    changed_.notify_all();
    // Takes the call out of the in-flight count on every return path. It is declared after `lock`,
    // so it is destroyed first and its destructor still runs under the mutex.
    struct Leave {
      FakeHost* host;
      ~Leave() {
        --host->in_flight_;
        host->changed_.notify_all();
      }
    } leave{this};
    if (overall < fill_to) {
      changed_.wait_for(lock, 10s, [&] { return in_flight_ >= fill_to; });
      // A pool that allows more than fill_to would let another call in within this window.
      changed_.wait_for(lock, 50ms, [&] { return in_flight_ > fill_to; });
    }
    if (const auto it = wait_for_.find(url); it != wait_for_.end()) {
      const auto [count, started] = it->second;
      // On timeout the answer goes out anyway, so a pool that never reaches the count makes the
      // test's expectations fail instead of hanging it.
      changed_.wait_for(lock, 10s, [&] { return in_flight_ >= count && started_ >= started; });
    }
    if (std::ranges::find(held_, url) != held_.end()) {
      // Wakes when the gate opens or the token fires, and returns at once if a stop was already
      // requested. `open_` afterwards tells the two apart, and only a cancelled call is counted in
      // `stopped_`.
      changed_.wait(lock, stop, [&] { return open_; });
      if (!open_) {
        ++stopped_;
        return std::unexpected(ErrorReport("request cancelled"));
      }
    }
    if (const auto it = scripts_.find(url); it != scripts_.end()) {
      const auto& answers = it->second;
      // With two answers, calls 0, 1, 2 and 3 take indexes 0, 1, 1 and 1.
      return answers[std::min<std::size_t>(static_cast<std::size_t>(nth), answers.size() - 1)];
    }
    if (const auto it = bodies_.find(url); it != bodies_.end()) return it->second;
    // A success holding no body is how a getter reports that the remote does not have the object,
    // which is different from the error of a failed transfer.
    return std::optional<std::string>();
  }

  mutable std::mutex mutex_;
  // The `_any` variant is needed because plain `std::condition_variable` has no wait that takes a
  // stop token.
  std::condition_variable_any changed_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, std::vector<Answer>> scripts_;
  std::vector<std::string> held_;
  std::map<std::string, std::pair<int, int>> wait_for_;
  std::map<std::string, int> calls_;
  int started_ = 0;
  bool open_ = false;
  int in_flight_ = 0;
  int peak_ = 0;
  int stopped_ = 0;
};

// Replaces the real retry pause and collects progress. The options and the sink both point back to
// this object, so it must outlive the download.
struct Recorder : krev_data_mgr::http::Sleeper {
  std::vector<std::chrono::milliseconds> delays;
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  std::mutex mutex;

  // Returns immediately, so a test of the whole back-off sequence takes no real time. False tells
  // the caller that a stop was requested.
  bool sleep(std::chrono::milliseconds delay, std::stop_token stop) override {
    std::lock_guard lock(mutex);
    delays.push_back(delay);
    return !stop.stop_requested();
  }
  repo::ObjectDownloadOptions options() {
    repo::ObjectDownloadOptions options;
    options.sleeper = this;
    return options;
  }
  repo::ObjectProgress sink() {
    return [this](std::size_t done, std::size_t total) { progress.emplace_back(done, total); };
  }
};

class ObjectDownload : public ::testing::Test {
 protected:
  // Registers bodies of growing size and returns their hashes. Body 2, for example, is `object 2 `
  // followed by 74 x's, 83 bytes in all. The index in each body keeps the contents, and so the
  // hashes, distinct.
  std::vector<std::string> serve_objects(int count) {
    std::vector<std::string> hashes;
    for (int i = 0; i < count; ++i) {
      const std::string body = fmt::format("object {} {}", i, std::string(static_cast<std::size_t>(i) * 37, 'x'));
      host.serve(body);
      bodies[content_hash(body)] = body;
      hashes.push_back(content_hash(body));
    }
    // After sorting, a position in the result no longer matches the number in the body; tests go
    // through `bodies` to find the content for a hash.
    std::ranges::sort(hashes);
    return hashes;
  }

  std::expected<void, ErrorReport> download(std::span<const std::string> hashes,
                                            std::optional<repo::ObjectDownloadOptions> options = {}) {
    // Passing no options selects the recorder's, so the retry sleeps are recorded. A test that
    // needs a stop token starts from `recorder.options()` to keep that.
    return repo::download_objects_parallel(host.getter(), std::string(kBase), cas, hashes, entry, metadata,
                                           recorder.sink(), options ? *options : recorder.options());
  }

  krev_core::TempDir dir;
  // Initialised from `dir`, so it must stay declared after it. The folder itself is not created
  // here, which lets tests check whether a download made one.
  fs::path cas = dir.path() / "common";
  FakeHost host;
  Recorder recorder;
  std::map<std::string, std::string> bodies;
  BuildEntry entry{"14.1.0", 123, "14.1.0_123", "2026-01-01T00:00:00+00:00[UTC]"};
  BuildMetadata metadata{"14.1.0", 123, false, {}, {}};
};

TEST_F(ObjectDownload, EmptyListReportsZeroOfZeroAndRequestsNothing) {
  ASSERT_TRUE(download({}));
  EXPECT_EQ(recorder.progress, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}}));
  EXPECT_EQ(host.total_calls(), 0);
}

TEST_F(ObjectDownload, StoresEveryObjectAndCountsInCompletionOrderWithSixteenAtOnce) {
  const auto hashes = serve_objects(40);
  // Makes the first 16 calls wait for each other. A narrower pool would time out with a lower
  // peak, and a wider one would push the peak above 16 during the short extra window.
  host.fill_to = 16;
  const auto result = download(hashes);
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(host.peak(), 16);
  // One report of 0 of 40 before any object completes, then one for each object: 1 + 40 = 41.
  // Entry `i` must be exactly `(i, 40)`, so counts neither repeat nor skip.
  ASSERT_EQ(recorder.progress.size(), 41U);
  for (std::size_t i = 0; i < recorder.progress.size(); ++i) {
    EXPECT_EQ(recorder.progress[i], std::make_pair(i, std::size_t{40}));
  }
  std::vector<std::string> expected_files;
  for (const auto& hash : hashes) {
    EXPECT_EQ(read_file(*CasStore::object_path(cas, hash)), bodies[hash]);
    EXPECT_EQ(host.calls(url_of(hash)), 1);
    expected_files.push_back(hash.substr(0, 2) + "/" + hash.substr(2));
  }
  std::ranges::sort(expected_files);
  EXPECT_EQ(files_below(cas), expected_files);
  EXPECT_EQ(python_checks_store(cas), 0);
}

TEST_F(ObjectDownload, ObjectLargerThanTheStoreQueueIsStoredByItsDownloader) {
  std::string big(40 << 20, '\0');
  // Each 4 KiB block of the 40 MiB body begins with the low byte of its index, so block 257 begins
  // with 1 and the pattern repeats every 1 MiB.
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
  host.serve(big);
  const std::string small = "small";
  host.serve(small);
  std::vector<std::string> hashes{content_hash(big), content_hash(small)};
  std::ranges::sort(hashes);
  const auto result = download(hashes);
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(recorder.progress.back(), std::make_pair(std::size_t{2}, std::size_t{2}));
  EXPECT_EQ(fs::file_size(*CasStore::object_path(cas, content_hash(big))), big.size());
  EXPECT_EQ(python_checks_store(cas), 0);
}

TEST_F(ObjectDownload, ObjectCorruptOnceIsFetchedAgainAfterHalfASecond) {
  const std::string good = "the real bytes";
  const std::string hash = content_hash(good);
  // The first call gets bytes that do not match the requested hash, the second gets the right
  // ones. One mismatch must therefore cost exactly one delay and one warning.
  host.script(url_of(hash), {std::optional<std::string>("the wrong bytes"), std::optional<std::string>(good)});
  qh_test::LogCapture log({"krev_data_mgr::download_repo"});
  const std::string hashes[] = {hash};
  const auto result = download(hashes);
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(read_file(*CasStore::object_path(cas, hash)), good);
  EXPECT_EQ(recorder.delays, (std::vector<std::chrono::milliseconds>{500ms}));
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{fmt::format("hash mismatch for {} (got {}, attempt 1/4), retrying in 500ms", hash,
                                                  content_hash("the wrong bytes"))}));
}

TEST_F(ObjectDownload, ObjectAlwaysCorruptFailsAfterFourDownloadsNamingItsFiles) {
  const std::string hash = content_hash("published");
  const std::string actual = content_hash("rotten");
  // A single scripted answer repeats for every attempt, so no retry can succeed.
  host.script(url_of(hash), {std::optional<std::string>("rotten")});
  // Only the first entry refers to the corrupt hash. The second is there to show that the error
  // lists the files backed by that object, not every file of the build.
  metadata.files = {{"content/GameParams.data", hash}, {"gui/a.png", content_hash("other")}};
  qh_test::LogCapture log({"krev_data_mgr::download_repo"});
  const std::string hashes[] = {hash};
  const auto result = download(hashes);
  ASSERT_FALSE(result);
  EXPECT_EQ(host.calls(url_of(hash)), 4);
  // The pause doubles from attempt to attempt. Four downloads have three gaps, and the last
  // failure is reported without another sleep.
  EXPECT_EQ(recorder.delays, (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms}));
  const auto events = log.events();
  ASSERT_EQ(events.size(), 4U);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].level, spdlog::level::warn);
    // The recorded 1000 ms and 2000 ms appear in the log as `1s` and `2s`, so the texts are listed
    // here instead of being formatted from the delays.
    EXPECT_EQ(events[i].message, fmt::format("hash mismatch for {} (got {}, attempt {}/4), retrying in {}", hash,
                                             actual, i + 1, std::array{"500ms", "1s", "2s"}[i]));
  }
  EXPECT_EQ(events[3].level, spdlog::level::err);
  EXPECT_EQ(events[3].message,
            fmt::format("build 123 (14.1.0) references corrupt content object {} (hashed to {}) after 4 attempts; "
                        "it backs 1 file(s): content/GameParams.data",
                        hash, actual));
  // The typed error must stay reachable inside the report, so that callers can read the affected
  // paths without parsing the message.
  const auto* corrupt = result.error().find<CorruptObjectError>();
  ASSERT_NE(corrupt, nullptr);
  EXPECT_EQ(corrupt->paths, (std::vector<std::string>{"content/GameParams.data"}));
  EXPECT_EQ(result.error().message(), corrupt->fmt());
  EXPECT_TRUE(result.error().message().ends_with("the build needs re-publishing.")) << result.error().message();
  EXPECT_FALSE(CasStore::contains(cas, hash));
}

TEST_F(ObjectDownload, CorruptObjectNoFileNamesGivesAnEmptyList) {
  const std::string hash = content_hash("published");
  host.script(url_of(hash), {std::optional<std::string>("rotten")});
  qh_test::LogCapture log({"krev_data_mgr::download_repo"});
  const std::string hashes[] = {hash};
  const auto result = download(hashes);
  ASSERT_FALSE(result);
  // The fixture's metadata lists no files, so the count is 0 and the message ends in the space
  // after the colon.
  EXPECT_TRUE(log.messages().back().ends_with("after 4 attempts; it backs 0 file(s): ")) << log.messages().back();
  EXPECT_NE(result.error().message().find("No file in the build's metadata references it. "), std::string::npos);
}

TEST_F(ObjectDownload, MissingObjectCancelsTheRestAndKeepsWhatWasStored) {
  const auto hashes = serve_objects(30);
  // The last ten wait until they are cancelled; the 404 for the eleventh comes once they are all waiting and
  // every call was made (a downloader that took an index but had not called yet would see the cancel first).
  for (std::size_t i = 20; i < hashes.size(); ++i) host.hold(url_of(hashes[i]));
  const std::string missing = hashes[10];
  host.script(url_of(missing), {std::optional<std::string>()});
  // Eleven in flight are the ten held calls plus this one. Of sixteen slots that leaves five to
  // work through the other objects, and requiring 30 calls started keeps the 404 back until each
  // of them has been requested.
  host.answer_when_in_flight(url_of(missing), 11, 30);
  const auto result = download(hashes);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), fmt::format("content object {} missing from remote", missing));
  // An absent object is final: unlike a hash mismatch it is not retried.
  EXPECT_EQ(host.calls(url_of(missing)), 1);
  EXPECT_EQ(host.stopped(), 10);
  EXPECT_EQ(host.total_calls(), 30);
  std::vector<std::string> expected_files;
  for (std::size_t i = 0; i < 20; ++i) {
    if (i == 10) continue;
    EXPECT_EQ(read_file(*CasStore::object_path(cas, hashes[i])), bodies[hashes[i]]);
    expected_files.push_back(hashes[i].substr(0, 2) + "/" + hashes[i].substr(2));
  }
  std::ranges::sort(expected_files);
  // Nothing else lies in the store: no temporary or partly written file, nothing of the cancelled ones.
  EXPECT_EQ(files_below(cas), expected_files);
  // At most 19 objects can complete, the first twenty less the missing one. The last report may be
  // lower, because the failure can end the stage before every stored object has been reported.
  EXPECT_LE(recorder.progress.back().first, 19U);
}

TEST_F(ObjectDownload, CancellingFromOutsideStopsWaitingTransfersAndLeavesNoPartialFile) {
  const auto hashes = serve_objects(20);
  for (const auto& hash : hashes) host.hold(url_of(hash));
  std::stop_source cancel;
  auto options = recorder.options();
  options.stop = cancel.get_token();
  // Declared after `cancel`, so the thread is joined before the stop source it refers to is
  // destroyed.
  std::jthread canceller([&] {
    if (host.wait_in_flight(16)) cancel.request_stop();
  });
  const auto result = download(hashes, options);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "object download cancelled");
  EXPECT_EQ(host.stopped(), 16);
  // Sixteen of the twenty objects fill the pool and are held there. The other four must not be
  // requested once the stop has fired.
  EXPECT_EQ(host.total_calls(), 16);
  EXPECT_TRUE(files_below(cas).empty());
}

TEST_F(ObjectDownload, FailuresEndTheStageWithTheirReport) {
  const std::string hash = content_hash("x");
  struct Case {
    std::string name;
    std::string hash;
    FakeHost::Answer answer;
    std::string expected;
    int requests;
  };
  // The second and third names are both 20 characters long, the length of a valid hash, so a
  // length check alone would let them through. The last one shows that a long bad name is cut to
  // 64 characters in the message, which also drops its newline.
  const Case cases[] = {
      {"transport", hash, std::unexpected(ErrorReport("connection refused").context("failed to GET u")),
       "failed to GET u: connection refused", 1},
      {"upper-case hash", "BA7816BF8F01CFEA4141", std::optional<std::string>("abc"),
       "content object name \"BA7816BF8F01CFEA4141\" is not a content hash; nothing was requested", 0},
      {"path in hash", "../../../../etc/pass", std::optional<std::string>("abc"),
       "content object name \"../../../../etc/pass\" is not a content hash; nothing was requested", 0},
      {"long name", std::string(200, 'z') + "\n", std::optional<std::string>("abc"),
       "content object name \"" + std::string(64, 'z') + "\" is not a content hash; nothing was requested", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost fake;
    // A malformed name has no URL and so gets no script; the zero request count then proves that
    // it was refused before the getter was called.
    if (const auto url = repo::object_url(kBase, c.hash)) fake.script(*url, {c.answer});
    const std::string hashes[] = {c.hash};
    const auto result = repo::download_objects_parallel(
        fake.getter(), std::string(kBase), cas, hashes, entry, metadata, [](std::size_t, std::size_t) {},
        recorder.options());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), c.expected);
    EXPECT_EQ(fake.total_calls(), c.requests);
  }
  // All cases share this store path. It must still be absent, so neither a refused name nor a
  // failed transfer creates the store folder.
  EXPECT_FALSE(fs::exists(cas));
}

TEST_F(ObjectDownload, StoreFailureAndThrowingTaskEndTheStage) {
  const std::string body = "content";
  host.serve(body);
  const std::string hashes[] = {content_hash(body)};
  {
    // The store's folder is a file: put cannot make the shard folder.
    std::ofstream(cas) << "not a folder";
    const auto result = download(hashes);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().to_string().find(cas.string()), std::string::npos) << result.error().to_string();
    // Removing the blocking file leaves the store usable, so the second failure can come only from
    // the getter's exception.
    fs::remove(cas);
  }
  const repo::ObjectGetter throwing =
      [](const std::string&, const repo::GetOptions&) -> std::expected<std::optional<std::string>, ErrorReport> {
    // An exception on a downloader thread must come back as an error of the whole stage; if it
    // escaped the thread, the process would terminate.
    throw std::runtime_error("boom");
  };
  const auto result = repo::download_objects_parallel(throwing, std::string(kBase), cas, hashes, entry, metadata,
                                                      recorder.sink(), recorder.options());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "download task failed: boom");
}

TEST_F(ObjectDownload, ObjectCorruptInTheStoreIsReplacedNotTakenAsPresent) {
  const std::string good = "good bytes!";
  const std::string hash = content_hash(good);
  host.serve(good);
  // Same size, other content: a torn write that a size test cannot see.
  const fs::path object = *CasStore::object_path(cas, hash);
  fs::create_directories(object.parent_path());
  // Both strings are 11 bytes long, so only hashing the content can tell them apart.
  std::ofstream(object, std::ios::binary) << "bad bytes!!";
  const std::string intact_body = "intact";
  const std::string intact = *CasStore::put(cas, intact_body);
  const std::string absent = content_hash("absent");

  const std::vector<std::string> wanted{absent, hash, intact};
  // The result keeps the order of `wanted`, leaves out the intact object and deletes the corrupt
  // file as a side effect.
  EXPECT_EQ(repo::objects_to_fetch(cas, wanted), (std::vector<std::string>{absent, hash}));
  EXPECT_FALSE(fs::exists(object));

  // The corrupt file was just deleted, so it is planted again. This time the download is called
  // without `objects_to_fetch` and has to replace the file by itself.
  std::ofstream(object, std::ios::binary) << "bad bytes!!";
  const std::string hashes[] = {hash};
  ASSERT_TRUE(download(hashes));
  EXPECT_EQ(read_file(object), good);
}

// The sample generator's data repository served by the hosting stand-in: its counters see every request.
class RepositoryDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto index = krev_data_mgr::BuildsIndex::load(root / "builds.toml");
    ASSERT_FALSE(index.builds.empty());
    entry = index.builds.front();
    const auto loaded = BuildMetadata::load(root / entry.dir / "metadata.toml");
    ASSERT_TRUE(loaded);
    metadata = *loaded;
    const auto referenced = metadata.referenced_hashes();
    hashes.assign(referenced.begin(), referenced.end());
    std::ranges::sort(hashes);
    // The tests below expect a peak of exactly sixteen requests, or fewer stored objects than
    // listed, which takes more objects than the pool has slots.
    ASSERT_GT(hashes.size(), 16U);
    // Redirects the repository's raw-file URLs to the local server; `raw_base()` is then what the
    // downloads pass as their base.
    endpoints.raw_host = server.url("/raw");
  }

  void control(const std::string& command) {
    const auto answer = client->get(server.url("/_control/" + command));
    // A fatal assertion returns only from the function it stands in, so a refused command marks
    // the test as failed but the test body goes on.
    ASSERT_TRUE(answer && answer->status == 200) << command;
  }
  nlohmann::json counters() {
    const auto answer = client->get(server.url("/_control/counters"));
    return answer ? nlohmann::json::parse(answer->body) : nlohmann::json();
  }
  std::string object_path_in_repository(const std::string& hash) {
    // The server's path for an object, `/raw` prefix included. The same string selects the target
    // of a fault and the key under `by_path`, so the two have to stay identical.
    return "/raw/krev-data/krev-replay-data/main/common/" + hash.substr(0, 2) + "/" + hash.substr(2);
  }
  std::expected<void, ErrorReport> download(std::stop_token stop = {}) {
    repo::ObjectDownloadOptions options;
    options.stop = stop;
    options.sleeper = &recorder;
    return repo::download_objects_parallel(client, endpoints.raw_base(), cas, hashes, entry, metadata, recorder.sink(),
                                           options);
  }

  fs::path root = qh_test_paths::sample_dir() / "repos/data";
  // Must stay declared after `root`, which it takes as an argument. Being declared before
  // `client`, it is also destroyed after it.
  qh_test::PythonServer server{qh_test_paths::source_dir() / "tools/test-support/repo_server.py",
                               {"--root", root.string()}};
  krev_data_mgr::http::ClientHandle client = std::make_shared<const krev_data_mgr::http::Client>(
      krev_data_mgr::http::HttpOptions{.max_body = 64 * 1024 * 1024});
  repo::DataRepository endpoints;
  krev_core::TempDir dir;
  fs::path cas = dir.path() / "common";
  BuildEntry entry;
  BuildMetadata metadata;
  std::vector<std::string> hashes;
  Recorder recorder;
};

TEST_F(RepositoryDownload, StoresTheRepositorysBytesWithNoMoreThanSixteenRequestsAtOnce) {
  // The first answers wait until sixteen requests are in flight together (or ten seconds pass), so a pool
  // narrower than sixteen shows in the peak as surely as a wider one; the answers after them are delayed a
  // little, so that requests keep overlapping.
  control("gather?count=16&ms=10000");
  control("delay?ms=20");
  const auto result = download();
  ASSERT_TRUE(result) << result.error().to_string();
  const auto seen = counters();
  EXPECT_EQ(seen["peak_in_flight"].get<int>(), 16);
  // Exactly one request for each object: nothing is fetched twice, and the control calls are not
  // part of this count.
  EXPECT_EQ(seen["requests"].get<std::size_t>(), hashes.size());
  for (const auto& hash : hashes) {
    EXPECT_EQ(read_file(*CasStore::object_path(cas, hash)),
              read_file(root / "common" / hash.substr(0, 2) / hash.substr(2)))
        << hash;
  }
  EXPECT_EQ(files_below(cas).size(), hashes.size());
  EXPECT_EQ(python_checks_store(cas), 0);
  EXPECT_EQ(recorder.progress.back(), std::make_pair(hashes.size(), hashes.size()));
}

TEST_F(RepositoryDownload, ObjectServedCorruptOnceIsFetchedAgain) {
  const std::string& victim = hashes[hashes.size() / 2];
  control("fault?path=" + object_path_in_repository(victim) + "&kind=corrupt&times=1");
  const auto result = download();
  ASSERT_TRUE(result) << result.error().to_string();
  // One corrupt answer and one good one. The fault applies to a single request, so the second
  // attempt gets the real bytes.
  EXPECT_EQ(counters()["by_path"][object_path_in_repository(victim)].get<int>(), 2);
  EXPECT_EQ(recorder.delays, (std::vector<std::chrono::milliseconds>{500ms}));
  EXPECT_EQ(python_checks_store(cas), 0);
  EXPECT_EQ(files_below(cas).size(), hashes.size());
}

TEST_F(RepositoryDownload, MissingObjectCancelsTheRestAndLeavesOnlyWholeObjects) {
  // The later objects stall until they are cancelled; the missing one answers at once.
  control("delay?ms=20");
  const std::string& missing = hashes[3];
  control("fault?path=" + object_path_in_repository(missing) + "&kind=404");
  // Stalls the upper half of the list; with 17 objects that would be indexes 8 to 16. Index 3 lies
  // below it for any list longer than 16, so the missing object never gets the stall fault as
  // well.
  for (std::size_t i = hashes.size() / 2; i < hashes.size(); ++i) {
    control("fault?path=" + object_path_in_repository(hashes[i]) + "&kind=stall");
  }
  const auto result = download();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), fmt::format("content object {} missing from remote", missing));
  EXPECT_EQ(counters()["by_path"][object_path_in_repository(missing)].get<int>(), 1);
  EXPECT_LT(files_below(cas).size(), hashes.size());
  // Whatever lies in the store is a whole object under its own name: no temporary file, no half body.
  EXPECT_EQ(python_checks_store(cas), 0);
  control("release");
}

TEST_F(RepositoryDownload, CancelAbortsTransfersInFlightAndStoresNothingHalfWritten) {
  for (const auto& hash : hashes) control("fault?path=" + object_path_in_repository(hash) + "&kind=stall");
  std::stop_source cancel;
  std::jthread canceller([&](std::stop_token done) {
    // Cancels once sixteen answers hang half sent; the server's counter is polled up to a deadline.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // `done` fires when the thread object is destroyed, so the polling ends early if the test is
    // left before sixteen requests are seen. The polled value is a peak, so a moment of sixteen
    // cannot be missed between two polls.
    while (!done.stop_requested() && std::chrono::steady_clock::now() < deadline) {
      if (counters()["peak_in_flight"].get<int>() >= 16) break;
      std::this_thread::yield();
    }
    // Also reached after the deadline, so the download is cancelled in any case and the failure
    // shows in the request count.
    cancel.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  const auto result = download(cancel.get_token());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "object download cancelled");
  // The stalls last two minutes unless the transfers are really aborted.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  EXPECT_EQ(counters()["requests"].get<int>(), 16);
  EXPECT_TRUE(files_below(cas).empty());
  control("release");
}

// The process's peak resident size so far, in KiB.
long peak_resident_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A host that sends one object without end: the download stops at the cap with its own error, and the body
// goes to the store's temporary file as it arrives instead of piling up in memory.
TEST_F(RepositoryDownload, EndlessBodyStopsAtTheCapWithoutBeingHeldInMemory) {
  const std::string& endless = hashes[hashes.size() / 2];
  control("fault?path=" + object_path_in_repository(endless) + "&kind=endless");
  repo::ObjectDownloadOptions options;
  options.sleeper = &recorder;
  // Twice the client's own 64 MiB `max_body`, yet the expected error names this cap, so it is the
  // limit that must end the transfer.
  options.max_object_bytes = std::size_t{128} << 20;
  const long before = peak_resident_kib();
  const auto result = repo::download_objects_parallel(client, endpoints.raw_base(), cas, hashes, entry, metadata,
                                                      recorder.sink(), options);
  const long grown = peak_resident_kib() - before;
  control("release");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(),
            fmt::format("content object {} is larger than {} bytes; its download was stopped", endless,
                        options.max_object_bytes));
  // A body held in memory up to the cap would add about 131072 KiB; the limit here is 49152 KiB,
  // which leaves room for buffers and the other objects in flight.
  EXPECT_LT(grown, 48 * 1024) << "KiB";
  // Going over the cap is final. A retry would download the same endless body again, up to the cap
  // each time.
  EXPECT_EQ(counters()["by_path"][object_path_in_repository(endless)].get<int>(), 1);
  // No temporary file stays behind, and whatever is stored is whole.
  EXPECT_EQ(python_checks_store(cas), 0);
}

}  // namespace
