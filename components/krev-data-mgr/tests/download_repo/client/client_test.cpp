// The repository client against the loopback stand-in of the hosting service (tools/test-support/
// repo_server.py): the retry table, the file readers, the metadata outcomes and the tip answers.

#include "krev_data_mgr/download_repo/client.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <mutex>

namespace krev_data_mgr::download_repo {
namespace {

using namespace std::chrono_literals;
using Delays = std::vector<std::chrono::milliseconds>;

// Records the delays instead of waiting; `on_sleep` runs at each one (the n-th, from 1).
class RecordingSleeper final : public http::Sleeper {
 public:
  std::function<void(std::size_t)> on_sleep;
  // Returns false once a stop was requested, which the retry code takes as the end of the call.
  // The token is read after the hook, so a hook that requests the stop cancels this very wait.
  bool sleep(std::chrono::milliseconds delay, std::stop_token stop) override {
    std::size_t n = 0;
    {
      std::lock_guard lock(mutex_);
      delays_.push_back(delay);
      n = delays_.size();
    }
    // Called after the lock is released, so a hook may call `delays` without blocking on the mutex
    // its own thread holds.
    if (on_sleep) on_sleep(n);
    return !stop.stop_requested();
  }
  Delays delays() const {
    std::lock_guard lock(mutex_);
    return delays_;
  }

 private:
  mutable std::mutex mutex_;
  Delays delays_;
};

std::filesystem::path server_script() { return qh_test_paths::source_dir() / "tools/test-support/repo_server.py"; }

// Creates missing parent folders. The stream is a temporary, so the file is closed and complete
// when the function returns.
void write(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

constexpr std::string_view kBuildsToml =
    "[[builds]]\nversion = \"14.1.0\"\nbuild = 123\ndir = \"14.1.0_123\"\ndumped_at = \"x\"\n";
// Shared and repeated hashes: the outcome holds each once, sorted.
constexpr std::string_view kMetadataToml =
    "version = \"14.1.0\"\nbuild = 123\nmaterialized = false\n\n[files]\n"
    "\"a/x.bin\" = \"ffff0000000000000000\"\n\"a/y.bin\" = \"00000000000000000001\"\n"
    "\"b/z.bin\" = \"ffff0000000000000000\"\n\n[derived]\n\"game_params.rkyv\" = \"00000000000000000001\"\n";

// A small repository on disk with a server process in front of it, and a client, endpoints and
// recording sleeper to reach it. The server is declared after the folder and so is destroyed
// before it.
struct Repo {
  krev_core::TempDir dir{"repo-client"};
  std::unique_ptr<qh_test::PythonServer> server;
  http::ClientHandle client = std::make_shared<const http::Client>(http::HttpOptions{});
  DataRepository endpoints;
  RecordingSleeper sleeper;

  Repo() {
    write(dir.path() / "builds.toml", kBuildsToml);
    write(dir.path() / "14.1.0_123/metadata.toml", kMetadataToml);
    // A folder name with a space and a "#", both of which would break an address if they were sent
    // as they are. Its metadata lists no files, so the expected object set is empty.
    write(dir.path() / "a b#c/metadata.toml", "version = \"1.0.0\"\nbuild = 1\n");
    write(dir.path() / "empty.txt", "");
    write(dir.path() / "tip.json", R"({"sha": "0123abcd", "commit": {"message": "m"}})");
    // Started only after the files are written, which is why the server is a pointer filled here
    // and not a plain member.
    server = std::make_unique<qh_test::PythonServer>(server_script(),
                                                     std::vector<std::string>{"--root", dir.path().string()});
    endpoints.api_base = server->url("/api");
    endpoints.raw_host = server->url("/raw");
  }

  std::string raw_base() const { return endpoints.raw_base(); }
  // The path the server sees for a file below the raw base.
  std::string raw_path(std::string_view file) const {
    return "/raw/" + endpoints.owner + "/" + endpoints.repository + "/main/" + std::string(file);
  }
  std::string tip_path() const {
    return "/api/repos/" + endpoints.owner + "/" + endpoints.repository + "/commits/main";
  }

  // Sets up faults or answers on the server. A failed ASSERT in a helper leaves only the helper,
  // so the test goes on with the failure recorded.
  void control(const std::string& command) const {
    auto done = client->get(server->url("/_control/" + command));
    ASSERT_TRUE(done && done->status == 200) << command;
  }
  nlohmann::json counters() const {
    return nlohmann::json::parse(client->get(server->url("/_control/counters"))->body);
  }
  // A path that was never requested has no counter, and this gives 0 for it.
  int requests(const std::string& path) const { return counters()["by_path"].value(path, 0); }

  // Points to the sleeper of this object, so the recorded delays add up over all calls made with
  // these options.
  GetOptions options() { return GetOptions{.sleeper = &sleeper}; }
};

std::vector<std::string> warnings(const qh_test::LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& event : log.events()) {
    if (event.level == spdlog::level::warn) out.push_back(event.message);
  }
  return out;
}

// Each case queues faults for one file and then checks four things that must agree: requests sent,
// delays taken, warnings logged and the final result.
TEST(RepoClientRetry, TableOfServerAnswers) {
  struct Case {
    const char* name;
    std::vector<std::string> faults;  // queued for the file, in order
    bool succeeds;
    int requests;
    Delays delays;
  };
  // Four attempts are the limit, with waits of 500, 1000 and 2000 ms between them. Status 500 and
  // 429, cut bodies and dropped connections are tried again, while 401, 403 and a redirect loop
  // are final. The loop's six requests are the first one and five followed redirects, all within a
  // single attempt.
  const std::vector<Case> cases = {
      {"500 every time", {"kind=500"}, false, 4, {500ms, 1000ms, 2000ms}},
      {"429 then 200", {"kind=429&times=1"}, true, 2, {500ms}},
      {"403 with a spent rate limit", {"kind=403"}, false, 1, {}},
      {"401", {"kind=answer"}, false, 1, {}},
      {"cut body then whole", {"kind=cut&times=1"}, true, 2, {500ms}},
      {"dropped twice then answered", {"kind=drop&times=2"}, true, 3, {500ms, 1000ms}},
      {"redirect loop", {"kind=redirect"}, false, 6, {}},
  };
  Repo repo;
  const auto file = repo.raw_path("builds.toml");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the counters and whatever faults the case before left, since a fault without a
    // `times` limit goes on for every request.
    repo.control("reset");
    for (const auto& fault : c.faults) {
      if (fault == "kind=answer") {
        repo.control("answer?path=" + file + "&status=401&body=no");
      } else {
        repo.control("fault?path=" + file + "&" + fault);
      }
    }
    // A new sleeper for each case, because the delays of one instance add up.
    RecordingSleeper sleeper;
    qh_test::LogCapture log({std::string(LOG_TARGET)});
    const auto url = repo.raw_base() + "/builds.toml";
    auto got = get_with_retry(repo.client, url, {.sleeper = &sleeper});
    EXPECT_EQ(repo.requests(file), c.requests);
    EXPECT_EQ(sleeper.delays(), c.delays);
    const auto warned = warnings(log);
    // One warning per wait, and none for the last failure, which is returned instead. As an ASSERT
    // it also keeps the loop below within `c.delays`.
    ASSERT_EQ(warned.size(), c.delays.size());
    for (std::size_t i = 0; i < warned.size(); ++i) {
      // The attempt number counts from 1, so the first warning reads "attempt 1/4" with the 500 ms
      // delay. Only the start is compared, as the cause that follows varies with the fault.
      const auto expected =
          fmt::format("GET {} failed (attempt {}/4), retrying in {}: ", url, i + 1, http::format_delay(c.delays[i]));
      EXPECT_TRUE(warned[i].starts_with(expected)) << warned[i];
    }
    if (c.succeeds) {
      ASSERT_TRUE(got) << got.error().to_string();
      EXPECT_EQ(got->value_or("none"), kBuildsToml);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), "failed to GET " + url);
      // The outer message names only the address. The typed HTTP error stays attached to the
      // report, so callers can still ask for its kind.
      ASSERT_NE(got.error().find<http::HttpError>(), nullptr);
    }
  }
}

// A missing file is a success without a value, while an unusable address is an error. Neither
// leads to a retry, so no delay or warning may appear.
TEST(RepoClientRetry, NotFoundIsNoneAfterOneRequestAndBadUrlsSendNothing) {
  Repo repo;
  qh_test::LogCapture log({std::string(LOG_TARGET)});
  auto none = get_with_retry(repo.client, repo.raw_base() + "/nope.toml", repo.options());
  ASSERT_TRUE(none) << none.error().to_string();
  EXPECT_FALSE(*none);
  EXPECT_EQ(repo.requests(repo.raw_path("nope.toml")), 1);
  // The body of a 404 is never needed, so one that breaks off is still the answer "not there".
  repo.control("fault?path=" + repo.raw_path("cut.toml") + "&kind=cut404");
  auto cut = get_with_retry(repo.client, repo.raw_base() + "/cut.toml", repo.options());
  ASSERT_TRUE(cut) << cut.error().to_string();
  EXPECT_FALSE(*cut);
  EXPECT_EQ(repo.requests(repo.raw_path("cut.toml")), 1);

  for (const std::string bad : {"http://exa mple/x", "not a url", "ftp://127.0.0.1/x", ""}) {
    auto failed = get_with_retry(repo.client, bad, repo.options());
    ASSERT_FALSE(failed) << bad;
    EXPECT_EQ(failed.error().message(), "failed to GET " + bad);
  }
  EXPECT_TRUE(repo.sleeper.delays().empty());
  EXPECT_TRUE(warnings(log).empty());
  // One request for each of the two missing files. The four bad addresses never reached the
  // server, and control calls are not counted.
  EXPECT_EQ(repo.counters()["requests"], 2);
}

TEST(RepoClientRetry, RefusedTwiceThenAServerThatStartsLate) {
  krev_core::TempDir root("late-repo");
  write(root.path() / "f.txt", "late body");
  // The port is fixed before any server exists, so that the client can try it first and the server
  // can take it later.
  const auto port = qh_test::reserve_loopback_port();
  const auto client = std::make_shared<const http::Client>(http::HttpOptions{});
  std::unique_ptr<qh_test::PythonServer> server;
  RecordingSleeper sleeper;
  // Nothing listens until the second wait, so attempts 1 and 2 are refused.
  sleeper.on_sleep = [&](std::size_t n) {
    if (n == 2) {
      server = std::make_unique<qh_test::PythonServer>(server_script(),
                                                       std::vector<std::string>{"--root", root.path().string()}, port);
    }
  };
  const auto url = "http://127.0.0.1:" + std::to_string(port) + "/raw/krev-data/krev-replay-data/main/f.txt";
  auto got = get_with_retry(client, url, {.sleeper = &sleeper});
  ASSERT_TRUE(got) << got.error().to_string();
  EXPECT_EQ(got->value_or(""), "late body");
  EXPECT_EQ(sleeper.delays(), (Delays{500ms, 1000ms}));
}

TEST(RepoClientRetry, CapsStopAndSecretsInAddresses) {
  Repo repo;
  // The file is longer than 10 bytes. Going over the cap is final, because a repeat would meet the
  // same file, hence the single request.
  auto capped =
      get_with_retry(repo.client, repo.raw_base() + "/builds.toml", {.max_body = 10, .sleeper = &repo.sleeper});
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().find<http::HttpError>()->kind, http::HttpError::Kind::TooLarge);
  EXPECT_EQ(repo.requests(repo.raw_path("builds.toml")), 1);

  // A stop during the wait ends the call there, with no further request.
  repo.control("fault?path=" + repo.raw_path("builds.toml") + "&kind=500");
  std::stop_source stop;
  repo.sleeper.on_sleep = [&](std::size_t) { stop.request_stop(); };
  auto cancelled = get_with_retry(repo.client, repo.raw_base() + "/builds.toml",
                                  {.stop = stop.get_token(), .sleeper = &repo.sleeper});
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().find<http::HttpError>()->kind, http::HttpError::Kind::Cancelled);
  // One request from the capped call above and one from this call, whose first wait was cut short.
  EXPECT_EQ(repo.requests(repo.raw_path("builds.toml")), 2);
  repo.sleeper.on_sleep = {};

  // Neither the log nor the report carries user information or a query.
  qh_test::LogCapture log({std::string(LOG_TARGET)});
  auto secret = repo.server->url("/raw/krev-data/krev-replay-data/main/builds.toml?token=hunter2");
  // Puts user information in front of the host, so the address now carries a secret in two places,
  // there and in the query.
  secret.insert(secret.find("127.0.0.1"), "user:pa55@");
  auto failed = get_with_retry(repo.client, secret, repo.options());
  ASSERT_FALSE(failed);
  const auto text = failed.error().to_string();
  for (const auto& line : warnings(log)) {
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    EXPECT_EQ(line.find("pa55"), std::string::npos) << line;
  }
  // The 500 fault is still active, so four attempts give three warnings. This makes sure that the
  // loop above had lines to search.
  EXPECT_EQ(warnings(log).size(), 3u);
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  EXPECT_EQ(text.find("pa55"), std::string::npos) << text;

  // The stop was requested earlier, so the real sleeper has to return false at once; otherwise the
  // test would sit here for a day.
  EXPECT_FALSE(http::real_sleeper().sleep(24h, stop.get_token()));
}

TEST(RepoClientFiles, TextsAndTheBuildsIndex) {
  Repo repo;
  // A file above the client's own small cap still reads: text files carry a cap of their own.
  write(repo.dir.path() / "big.json", std::string(100 * 1024, ' '));
  auto big = fetch_repo_file(repo.client, repo.raw_base() + "/big.json", repo.options());
  ASSERT_TRUE(big && *big) << (big ? "none" : big.error().to_string());
  EXPECT_EQ((*big)->size(), 100u * 1024);

  // An empty file is a value of its own: the optional is set and holds an empty string, which
  // keeps it apart from a missing file.
  auto empty = fetch_repo_file(repo.client, repo.raw_base() + "/empty.txt", repo.options());
  ASSERT_TRUE(empty && *empty);
  EXPECT_EQ(**empty, "");

  // Bytes that never occur in UTF-8 follow the valid start, so the check has to look at the whole
  // body and not only at its beginning.
  repo.control("answer?path=" + repo.raw_path("bad.txt") + "&status=200&body=ok%FF%FE");
  const auto bad_url = repo.raw_base() + "/bad.txt";
  auto bad = fetch_repo_file(repo.client, bad_url, repo.options());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), bad_url + " is not valid UTF-8");

  auto index = fetch_remote_builds_index(repo.client, repo.raw_base(), repo.options());
  ASSERT_TRUE(index) << index.error().to_string();
  ASSERT_EQ(index->builds.size(), 1u);
  EXPECT_EQ(index->builds[0].dir, "14.1.0_123");

  const auto file = repo.raw_path("builds.toml");
  struct Case {
    std::string control;
    std::string message;
  };
  // For the index a missing file is an error, unlike in `get_with_retry`. Each fault carries a
  // count and is used up by its own case; the 500 needs 4, one for every attempt, so that the call
  // fails and nothing is left for the next step.
  const std::vector<Case> cases = {
      {"fault?path=" + file + "&kind=404&times=1", "remote builds.toml not found"},
      {"answer?path=" + file + "&status=200&body=%5B%5Bbuilds&times=1", "failed to parse remote builds.toml"},
      {"fault?path=" + file + "&kind=500&times=4", "failed to GET " + repo.raw_base() + "/builds.toml"},
  };
  for (const auto& c : cases) {
    repo.control(c.control);
    auto failed = fetch_remote_builds_index(repo.client, repo.raw_base(), repo.options());
    ASSERT_FALSE(failed) << c.control;
    EXPECT_EQ(failed.error().message(), c.message);
  }
  // An empty file is an empty index.
  repo.control("answer?path=" + file + "&status=200&body=&times=1");
  auto none = fetch_remote_builds_index(repo.client, repo.raw_base(), repo.options());
  ASSERT_TRUE(none) << none.error().to_string();
  EXPECT_TRUE(none->builds.empty());
}

// This function does not return an error: each call ends as an object set, as missing or as
// unavailable, and the reason for a failure appears only in the log.
TEST(RepoClientFiles, MetadataOutcomes) {
  Repo repo;
  qh_test::LogCapture log({std::string(LOG_TARGET)});
  // Three files and one derived entry refer to two different hashes, so the set has two elements.
  EXPECT_EQ(fetch_remote_metadata(repo.client, repo.raw_base(), "14.1.0_123", repo.options()),
            (RemoteMetadata{RemoteMetadata::Objects{{"00000000000000000001", "ffff0000000000000000"}}}));
  EXPECT_TRUE(warnings(log).empty());
  // The name reaches the server percent-encoded, so "#" and " " stay part of the path.
  EXPECT_EQ(fetch_remote_metadata(repo.client, repo.raw_base(), "a b#c", repo.options()),
            (RemoteMetadata{RemoteMetadata::Objects{}}));
  EXPECT_EQ(repo.requests(repo.raw_path("a b#c/metadata.toml")), 1);

  EXPECT_EQ(fetch_remote_metadata(repo.client, repo.raw_base(), "9.9.9_1", repo.options()),
            RemoteMetadata{RemoteMetadata::Missing{}});
  // The answer parses as TOML but gives text where the build number belongs, which counts as
  // unavailable and not as missing.
  repo.control("answer?path=" + repo.raw_path("14.1.0_123/metadata.toml") + "&status=200&body=build%3D%22x%22");
  EXPECT_EQ(fetch_remote_metadata(repo.client, repo.raw_base(), "14.1.0_123", repo.options()),
            RemoteMetadata{RemoteMetadata::Unavailable{}});
  // Removes the prepared answer, so that the 403 fault set next is what the client meets.
  repo.control("reset");
  repo.control("fault?path=" + repo.raw_path("14.1.0_123/metadata.toml") + "&kind=403");
  EXPECT_EQ(fetch_remote_metadata(repo.client, repo.raw_base(), "14.1.0_123", repo.options()),
            RemoteMetadata{RemoteMetadata::Unavailable{}});
  const auto before = repo.counters()["requests"].get<int>();
  // Names that are not one plain folder name are refused before an address is built, so the
  // request counter must not move.
  for (const auto* hostile : {"..", "../14.1.0_123", "a/b", ""}) {
    EXPECT_EQ(fetch_remote_metadata(repo.client, repo.raw_base(), hostile, repo.options()),
              RemoteMetadata{RemoteMetadata::Unavailable{}})
        << hostile;
  }
  EXPECT_EQ(repo.counters()["requests"].get<int>(), before);

  const auto warned = warnings(log);
  // One for the missing file, one for the parse error, one for the 403 and four for the hostile
  // names. The 403 is not retried, so no retry warnings are mixed in.
  ASSERT_EQ(warned.size(), 7u);
  EXPECT_EQ(warned[0], "remote metadata.toml missing for 9.9.9_1");
  EXPECT_TRUE(warned[1].starts_with("could not parse remote metadata.toml for 14.1.0_123: ")) << warned[1];
  EXPECT_TRUE(warned[2].starts_with("failed to fetch remote metadata.toml for 14.1.0_123: failed to GET "))
      << warned[2];
}

TEST(RepoClientFiles, UrlsOfBuildFilesAndObjects) {
  EXPECT_EQ(build_file_url("http://h/o/r/main", "14.1.0_123", "constants.json").value(),
            "http://h/o/r/main/14.1.0_123/constants.json");
  // Every character with a meaning in an address is encoded: the space as %20, "?" as %3F, "#" as
  // %23 and "%" itself as %25.
  EXPECT_EQ(build_file_url("http://h/b", "a b?#%", "metadata.toml").value(), "http://h/b/a%20b%3F%23%25/metadata.toml");
  // The same rule holds for separators of both kinds and for a drive name, so the result does not
  // depend on the platform.
  for (const auto* bad : {"..", ".", "a/b", "a\\b", "C:", ""})
    EXPECT_FALSE(build_file_url("http://h/b", bad, "f")) << bad;
  const DataRepository repository;
  EXPECT_EQ(repository.raw_base(), "https://raw.githubusercontent.com/krev-data/krev-replay-data/main");
  EXPECT_EQ(repository.tip_url(), "https://api.github.com/repos/krev-data/krev-replay-data/commits/main");
  DataRepository mirror;
  // This address takes the place of the base made from host, owner, repository and branch, and its
  // trailing slash is dropped so that joined paths have just one. The tip address is not affected
  // by it.
  mirror.raw_base_address = "http://127.0.0.1:8000/data/";
  EXPECT_EQ(mirror.raw_base(), "http://127.0.0.1:8000/data");
  EXPECT_EQ(mirror.tip_url(), repository.tip_url());
}

TEST(RepoClientTip, AnswersOfTheRestApi) {
  struct Case {
    std::string body;
    std::string result;  // the sha, or the report's outermost text
    bool ok;
  };
  // Only a string under `sha` in an object is accepted, and an empty string passes. Valid JSON of
  // another shape is reported as missing the key, while trailing text, an empty body and nesting
  // 600 deep are parse errors.
  const std::vector<Case> cases = {
      {R"({"sha": "abc", "x": [1, {"y": 2}]})", "abc", true},
      {"  {\"sha\": \"\"}\n", "", true},
      {"[1]", "repository tip response missing 'sha'", false},
      {"{}", "repository tip response missing 'sha'", false},
      {R"({"sha": 1})", "repository tip response missing 'sha'", false},
      {R"({"sha": "x"} y)", "failed to parse repository tip response", false},
      {"", "failed to parse repository tip response", false},
      {std::string(600, '[') + std::string(600, ']'), "failed to parse repository tip response", false},
  };
  for (const auto& c : cases) {
    auto got = parse_repository_tip(c.body);
    ASSERT_EQ(got.has_value(), c.ok) << c.body.substr(0, 40);
    EXPECT_EQ(c.ok ? *got : got.error().message(), c.result) << c.body.substr(0, 40);
  }
  // Nesting 500 deep still parses: the error is about the missing key, so the depth limit lies
  // above 500 and below 600.
  EXPECT_TRUE(parse_repository_tip(std::string(500, '[') + std::string(500, ']')).error().to_string().find("sha") !=
              std::string::npos);

  Repo repo;
  auto tip = fetch_repository_tip(repo.client, repo.endpoints.tip_url());
  ASSERT_TRUE(tip) << tip.error().to_string();
  EXPECT_EQ(*tip, "0123abcd");
  EXPECT_EQ(repo.counters()["last_headers"][repo.tip_path()]["accept"], "application/vnd.github+json");

  struct Failure {
    std::string fault;
    std::string note;
  };
  // The note tells how far the request got: no answer at all, an answer with an error status, or a
  // good status whose body broke off.
  const std::vector<Failure> failures = {
      {"kind=404", "error status fetching repository tip"}, {"kind=500", "error status fetching repository tip"},
      {"kind=429", "error status fetching repository tip"}, {"kind=cut", "failed to read repository tip response"},
      {"kind=drop", "failed to request repository tip"},
  };
  for (const auto& f : failures) {
    // Resets the counters as well, so the count of 1 below belongs to this case alone.
    repo.control("reset");
    repo.control("fault?path=" + repo.tip_path() + "&" + f.fault);
    auto failed = fetch_repository_tip(repo.client, repo.endpoints.tip_url());
    ASSERT_FALSE(failed) << f.fault;
    EXPECT_EQ(failed.error().message(), f.note) << f.fault;
    EXPECT_EQ(repo.requests(repo.tip_path()), 1) << f.fault;  // never retried
  }
  // Nothing is expected to listen on this port, so the connection is refused and gets the same
  // note as a dropped one.
  auto refused = fetch_repository_tip(repo.client, "http://127.0.0.1:9/api/repos/o/r/commits/main");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "failed to request repository tip");
}

// The repository the sample generator publishes, read through the client: the index, both builds' object
// sets, the tip, and objects whose bytes equal the installation's plain copies.
TEST(RepoClientFiles, GeneratedRepository) {
  const auto root = qh_test_paths::sample_dir() / "repos/data";
  qh_test::PythonServer server(server_script(), {"--root", root.string()});
  // The object reads below pass no cap of their own, so the client gets a larger one that has room
  // for whole game files.
  const auto client = std::make_shared<const http::Client>(http::HttpOptions{.max_body = 64 * 1024 * 1024});
  DataRepository endpoints;
  endpoints.api_base = server.url("/api");
  endpoints.raw_host = server.url("/raw");

  auto index = fetch_remote_builds_index(client, endpoints.raw_base());
  ASSERT_TRUE(index) << index.error().to_string();
  ASSERT_EQ(index->builds.size(), 2u);
  std::vector<std::set<std::string>> sets;
  for (const auto& entry : index->builds) {
    auto remote = fetch_remote_metadata(client, endpoints.raw_base(), entry.dir);
    ASSERT_TRUE(std::holds_alternative<RemoteMetadata::Objects>(remote.value)) << entry.dir;
    // Loads the same metadata straight from disk. The remote outcome must equal its hashes once
    // duplicates are removed by the set.
    const auto local = BuildMetadata::load(root / entry.dir / "metadata.toml");
    ASSERT_TRUE(local);
    const auto hashes = local->referenced_hashes();
    EXPECT_EQ(std::get<RemoteMetadata::Objects>(remote.value).hashes,
              std::set<std::string>(hashes.begin(), hashes.end()));
    sets.push_back(std::get<RemoteMetadata::Objects>(remote.value).hashes);
  }
  // The two builds have to differ, or a mix-up between their folders would go unnoticed.
  EXPECT_NE(sets[0], sets[1]);

  const auto installed = BuildMetadata::load(root / index->builds[0].dir / "metadata.toml");
  ASSERT_TRUE(installed);
  for (const auto& key : {"scripts/entities.xml", "content/GameParams.data"}) {
    const auto& hash = installed->files.at(key);
    auto bytes = get_with_retry(client, endpoints.raw_base() + "/common/" + hash.substr(0, 2) + "/" + hash.substr(2));
    ASSERT_TRUE(bytes && *bytes) << key;
    std::ifstream copy(qh_test_paths::sample_dir() / "unpacked" / key, std::ios::binary);
    EXPECT_EQ(**bytes, std::string(std::istreambuf_iterator<char>(copy), {})) << key;
  }
  auto tip = fetch_repository_tip(client, endpoints.tip_url());
  ASSERT_TRUE(tip) << tip.error().to_string();
  // The tip is a commit hash written as 40 hexadecimal characters.
  EXPECT_EQ(tip->size(), 40u);
}

// The switches the download tests lean on: a changed byte, stalls that end on a stop, the peak counter.
TEST(RepoServer, CorruptStallAndPeakCounters) {
  Repo repo;
  const auto file = repo.raw_path("builds.toml");
  repo.control("fault?path=" + file + "&kind=corrupt&times=1");
  auto corrupt = get_with_retry(repo.client, repo.raw_base() + "/builds.toml", repo.options());
  ASSERT_TRUE(corrupt && *corrupt);
  // The damaged body has the right length and differs in its first byte only, so a check of the
  // size would not catch it. The download tests need exactly this kind of damage.
  ASSERT_EQ((*corrupt)->size(), kBuildsToml.size());
  EXPECT_NE(**corrupt, kBuildsToml);
  EXPECT_EQ((*corrupt)->substr(1), kBuildsToml.substr(1));

  // An empty file name makes the prefix cover everything below the raw base, so every file request
  // now hangs.
  repo.control("fault?prefix=" + repo.raw_path("") + "&kind=stall");
  std::stop_source stop;
  constexpr int callers = 3;
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates under them. An element left untouched stays an error.
  std::vector<std::expected<std::optional<std::string>, krev_core::ErrorReport>> results(
      callers, std::unexpected(krev_core::ErrorReport("not run")));
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < callers; ++i) {
      threads.emplace_back([&, i] {
        results[i] = get_with_retry(repo.client, repo.raw_base() + "/builds.toml",
                                    {.stop = stop.get_token(), .sleeper = &repo.sleeper});
      });
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The counter keeps the highest number reached, so polling cannot miss the moment when all
    // three requests are open. The deadline ends the loop if they never are, and the check after
    // the block then fails.
    while (repo.counters()["peak_in_flight"].get<int>() < callers && std::chrono::steady_clock::now() < deadline) {
    }
    stop.request_stop();
  }
  EXPECT_EQ(repo.counters()["peak_in_flight"], callers);
  for (const auto& result : results) {
    ASSERT_FALSE(result);
    // A stop also ends a request that is already under way, not just a wait between two attempts.
    EXPECT_EQ(result.error().find<http::HttpError>()->kind, http::HttpError::Kind::Cancelled);
  }
  repo.control("release");
}

}  // namespace
}  // namespace krev_data_mgr::download_repo
