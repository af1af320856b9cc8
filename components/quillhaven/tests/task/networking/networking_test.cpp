// The networking thread with its queue: jobs one after another in order, the end once every sender is gone,
// the latest-constants throttle, failures and throwing steps that still report, and the constants jobs with
// the program's own steps against the source host's stand-in serving the sample constants repository.

#include "quillhaven/task/networking/networking.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/versioned_constants/constants_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <latch>
#include <mutex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
namespace nw = quillhaven::task::networking;
namespace vc = quillhaven::data::versioned_constants;
namespace ui = quillhaven::util::ui_channel;
namespace constants = krev_data_mgr::constants;
using R = vc::NetworkEvent;
using namespace std::chrono_literals;

struct Collected {
  std::vector<R::Value> events;
  bool thread_ended = false;
};

// Drains until `count` events (or, with `until_end`, the thread's end) arrived, for at most 20 s.
Collected collect(ui::UiReceiver<R>& receiver, std::size_t count, bool until_end = false) {
  auto wakes = qh_test::make_fake_gui();
  receiver.set_wake_context(wakes);
  Collected out;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    const auto seen = wakes->count();
    for (auto& message : receiver.drain(wakes)) {
      if (auto* result = std::get_if<R>(&message)) {
        out.events.push_back(std::move(result->value));
      } else {
        out.thread_ended = true;
      }
    }
    if (out.events.size() >= count && (!until_end || out.thread_ended)) return out;
    if (!wakes->wait_past(seen, deadline)) return out;
  }
}

template <class T>
const T& as(const R::Value& value) {
  const T* held = std::get_if<T>(&value);
  if (held == nullptr) {
    const std::string detail = std::visit(
        [](const auto& other) -> std::string {
          if constexpr (requires { other.error; }) return ": " + other.error;
          return "";
        },
        value);
    throw std::runtime_error("event of another kind, index " + std::to_string(value.index()) + detail);
  }
  return *held;
}

std::unique_ptr<quillhaven::state::tab_state::NetworkJob> latest(std::optional<std::string> commit = std::nullopt) {
  return std::make_unique<vc::FetchLatestConstants>(std::move(commit));
}
std::unique_ptr<quillhaven::state::tab_state::NetworkJob> versioned(std::uint32_t build,
                                                                    std::optional<std::string> version = std::nullopt) {
  return std::make_unique<vc::FetchVersionedConstants>(std::move(version), build);
}

void send(nw::NetworkingHandle& handle, std::unique_ptr<quillhaven::state::tab_state::NetworkJob> job) {
  ASSERT_EQ(handle.jobs->send(std::move(job)), nullptr);
}

constants::BuildConstants document_of(std::uint32_t build) {
  return {constants::ConstantsDocument::parse(R"({"VERSION":{"BUILD":)" + std::to_string(build) + "}}"), build};
}

TEST(NetworkingThread, QueuedJobsRunInOrderThenTheThreadEndsWithItsLastSender) {
  qh_test::LogCapture log({"quillhaven::task::networking"});
  std::latch release(1);
  nw::NetworkingPorts ports;
  ports.fetch_expected_values = [&](const auto&) -> std::expected<std::string, std::string> {
    release.wait();
    return std::string("{}");
  };
  ports.fetch_latest_constants_file =
      [](auto) -> std::expected<std::optional<constants::LatestConstants>, std::string> { return std::nullopt; };
  auto handle = nw::start_networking_thread(std::nullopt, std::move(ports));
  send(handle, std::make_unique<vc::FetchPersonalRatingData>());
  send(handle, std::make_unique<vc::CheckForAppUpdates>());
  send(handle, latest("c1"));
  // Every sender goes while the first job still runs: the queued two run all the same.
  handle.jobs.reset();
  release.count_down();

  const auto got = collect(handle.events, 3, true);
  ASSERT_EQ(got.events.size(), 3U);
  EXPECT_EQ(as<R::RatingDataFetched>(got.events[0]).bytes, (std::vector<std::uint8_t>{'{', '}'}));
  EXPECT_FALSE(as<R::UpdateCheckFailed>(got.events[1]).error.empty());
  (void)as<R::ConstantsUnchanged>(got.events[2]);
  EXPECT_TRUE(got.thread_ended);
  const auto messages = log.messages();
  EXPECT_EQ(messages.front(), "Networking thread started");
  EXPECT_EQ(messages.back(), "Networking thread: job channel disconnected, exiting");
  // Each handler's entry is logged with its fields, in the order the jobs ran.
  std::vector<std::string> entries;
  std::ranges::copy_if(messages, std::back_inserter(entries), [](const std::string& m) {
    return m.starts_with("fetch_") || m.starts_with("check_");
  });
  EXPECT_EQ(entries, (std::vector<std::string>{"fetch_personal_rating_data", "check_for_app_updates",
                                               "fetch_latest_constants{current_commit=c1}"}));
}

TEST(NetworkingThread, AThrowingStepStillReportsItsJobAndTheNextJobRuns) {
  nw::NetworkingPorts ports;
  ports.lookup_build_constants = [](std::uint32_t,
                                    auto) -> std::expected<constants::BuildConstants, krev_core::ErrorReport> {
    throw std::runtime_error("lookup exploded");
  };
  ports.fetch_expected_values = [](const auto&) -> std::expected<std::string, std::string> {
    throw std::logic_error("download exploded");
  };
  ports.fetch_latest_constants_file =
      [](auto) -> std::expected<std::optional<constants::LatestConstants>, std::string> {
    return std::unexpected(std::string("network error: refused"));
  };
  auto handle = nw::start_networking_thread(std::nullopt, std::move(ports));
  send(handle, versioned(77));
  send(handle, std::make_unique<vc::FetchPersonalRatingData>());
  send(handle, latest());
  const auto got = collect(handle.events, 3);
  ASSERT_EQ(got.events.size(), 3U);
  const auto& failed = as<R::VersionedConstantsFetchFailed>(got.events[0]);
  EXPECT_EQ(failed.build, 77U);
  EXPECT_NE(failed.error.find("lookup exploded"), std::string::npos) << failed.error;
  const auto& rating = as<R::RatingDataFetchFailed>(got.events[1]);
  EXPECT_TRUE(rating.error.starts_with("failed to fetch PR data: ")) << rating.error;
  EXPECT_NE(rating.error.find("download exploded"), std::string::npos) << rating.error;
  EXPECT_EQ(as<R::ConstantsFetchFailed>(got.events[2]).error,
            "failed to fetch constants from GitHub: network error: refused");
}

TEST(NetworkingThread, LatestConstantsAreAskedForAtMostEveryThirtyMinutesEvenAfterAFailure) {
  qh_test::LogCapture log({"quillhaven::task::networking"});
  const auto start = std::chrono::steady_clock::time_point{} + 100h;
  // The clock each check reads, in order.
  auto times = std::make_shared<std::vector<std::chrono::steady_clock::time_point>>(
      std::vector{start, start + 10min, start - 1min, start + 31min});
  auto calls = std::make_shared<std::atomic<int>>(0);
  nw::NetworkingPorts ports;
  ports.now = [times, i = std::make_shared<std::size_t>(0)] { return (*times)[(*i)++]; };
  ports.fetch_latest_constants_file =
      [calls](auto known) -> std::expected<std::optional<constants::LatestConstants>, std::string> {
    if (++*calls == 1) return std::unexpected(std::string("rate limited"));
    EXPECT_EQ(known, std::optional<std::string_view>("c0"));
    return constants::LatestConstants{"{\"b\":1,\"a\":2}", "c9"};
  };
  auto handle = nw::start_networking_thread(std::nullopt, std::move(ports));
  send(handle, latest("c0"));
  send(handle, latest("c0"));                                // 10 minutes later
  send(handle, latest("c0"));                                // a clock that went back
  send(handle, std::make_unique<vc::CheckForAppUpdates>());  // marks where the throttled checks stood
  send(handle, latest("c0"));                                // 31 minutes after the first
  const auto got = collect(handle.events, 3);
  ASSERT_EQ(got.events.size(), 3U);
  (void)as<R::ConstantsFetchFailed>(got.events[0]);
  (void)as<R::UpdateCheckFailed>(got.events[1]);
  const auto& fetched = as<R::ConstantsFetched>(got.events[2]);
  EXPECT_EQ(fetched.json, "{\"b\":1,\"a\":2}");
  EXPECT_EQ(fetched.commit, "c9");
  EXPECT_EQ(calls->load(), 2);
  EXPECT_EQ(std::ranges::count(log.messages(), std::string("Constants check throttled")), 2);
}

TEST(NetworkingThread, VersionedConstantsAreReadyOnlyOnceStored) {
  krev_core::TempDir dir;
  auto lookups = std::make_shared<std::atomic<int>>(0);
  auto base = [lookups](std::function<std::optional<fs::path>()> data_dir) {
    nw::NetworkingPorts ports;
    ports.app_data_dir = std::move(data_dir);
    ports.lookup_build_constants = [lookups](std::uint32_t build, auto) {
      ++*lookups;
      return std::expected<constants::BuildConstants, krev_core::ErrorReport>(document_of(build - 1));
    };
    return ports;
  };
  // No application-data folder, and a folder that cannot be written: the document is lost, so not ready.
  const fs::path missing = dir.path() / "no" / "such" / "folder";
  for (auto data_dir : {std::function<std::optional<fs::path>()>([] { return std::nullopt; }),
                        std::function<std::optional<fs::path>()>([missing] { return missing; })}) {
    auto handle = nw::start_networking_thread(std::nullopt, base(data_dir));
    send(handle, versioned(200));
    const auto got = collect(handle.events, 1);
    ASSERT_EQ(got.events.size(), 1U);
    const auto& failed = as<R::VersionedConstantsFetchFailed>(got.events[0]);
    EXPECT_EQ(failed.build, 200U);
    EXPECT_FALSE(failed.error.empty());
  }

  // A fallback document is stored under the asked build and answers later requests from disk.
  std::ofstream(vc::per_build_constants_path(dir.path(), 200)) << "{\"VERSION\":";  // corrupt: fetched again
  *lookups = 0;
  auto handle = nw::start_networking_thread(std::nullopt, base([&] { return dir.path(); }));
  send(handle, versioned(200, "14.3.0"));
  send(handle, versioned(200, "14.3.0"));
  const auto got = collect(handle.events, 2);
  ASSERT_EQ(got.events.size(), 2U);
  EXPECT_EQ(as<R::VersionedConstantsReady>(got.events[0]).already_on_disk, false);
  EXPECT_EQ(as<R::VersionedConstantsReady>(got.events[1]).already_on_disk, true);
  EXPECT_EQ(lookups->load(), 1);
  std::ifstream in(vc::per_build_constants_path(dir.path(), 200));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), R"({"VERSION":{"BUILD":199}})");
}

// Python's compact, order-keeping form of a JSON file.
std::string python_compact(const fs::path& path) {
  const std::string command =
      "python3 -c \"import json,sys\n"
      "sys.stdout.write(json.dumps(json.load(open(sys.argv[1],encoding='utf-8')),separators=(',',':'),"
      "ensure_ascii=False))\" '" +
      path.string() + "'";
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
  }
  return output;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ConstantsRepository : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_regular_file(repo_ / "manifest.json")) << repo_;
    previous_ = constants::RestApiClients::current();
    const auto manifest = nlohmann::json::parse(read_text(repo_ / "manifest.json"));
    for (const auto& [name, entry] : manifest.items()) {
      const auto build = static_cast<std::uint32_t>(std::stoul(name));
      if (build > build_) {
        build_ = build;
        version_ = entry["version"].get<std::string>() + "." + std::to_string(entry["patch"].get<int>());
      }
    }
    commit_ = nlohmann::json::parse(read_text(repo_ / "commits.json")).back()["sha"].get<std::string>();
  }
  void TearDown() override { constants::RestApiClients::install(previous_); }

  nw::NetworkingPorts program_ports() {
    nw::ServiceAddresses addresses;
    addresses.constants_api = {"http://127.0.0.1:" + std::to_string(server_.port()), "krev-data"};
    auto ports = nw::host_networking_ports(addresses);
    ports.app_data_dir = [dir = data_.path()] { return dir; };
    return ports;
  }
  std::size_t requests_seen() {
    auto client = quillhaven::data::network::build_http_client(std::nullopt,
                                                               quillhaven::data::network::RedirectRule::no_redirects());
    auto log = (*client)->get(server_.url("/_requests"));
    return log ? nlohmann::json::parse(log->body).size() : 0;
  }

  fs::path repo_ = qh_test_paths::sample_dir() / "repos" / "constants";
  qh_test::PythonServer server_{qh_test_paths::source_dir() / "tools" / "test-support" / "github_server.py",
                                {"--root", repo_.string(), "--owner", "krev-data"}};
  krev_core::TempDir data_;
  constants::RestApiClientHandle previous_;
  std::uint32_t build_ = 0;
  std::string version_;
  std::string commit_;
};

TEST_F(ConstantsRepository, LatestConstantsArriveWithTheirCommitAndAKnownCommitIsUpToDate) {
  auto handle = nw::start_networking_thread(std::nullopt, program_ports());
  send(handle, latest());
  auto got = collect(handle.events, 1);
  ASSERT_EQ(got.events.size(), 1U);
  const auto& fetched = as<R::ConstantsFetched>(got.events[0]);
  EXPECT_EQ(fetched.json, read_text(repo_ / "data" / "latest.json"));
  EXPECT_EQ(fetched.commit, commit_);

  auto again = nw::start_networking_thread(std::nullopt, program_ports());
  send(again, latest(commit_));
  got = collect(again.events, 1);
  ASSERT_EQ(got.events.size(), 1U);
  (void)as<R::ConstantsUnchanged>(got.events[0]);
}

TEST_F(ConstantsRepository, BuildConstantsAreStoredCompactInTheirOrderAndThenServedFromDisk) {
  auto handle = nw::start_networking_thread(std::nullopt, program_ports());
  send(handle, versioned(build_, version_));
  auto got = collect(handle.events, 1);
  ASSERT_EQ(got.events.size(), 1U);
  EXPECT_FALSE(as<R::VersionedConstantsReady>(got.events[0]).already_on_disk);
  const auto stored = vc::per_build_constants_path(data_.path(), build_);
  const auto expected = python_compact(repo_ / "data" / "versions" / (std::to_string(build_) + ".json"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(read_text(stored), expected);

  const auto before = requests_seen();
  send(handle, versioned(build_, version_));
  got = collect(handle.events, 1);
  ASSERT_EQ(got.events.size(), 1U);
  EXPECT_TRUE(as<R::VersionedConstantsReady>(got.events[0]).already_on_disk);
  EXPECT_EQ(requests_seen(), before);
}

TEST_F(ConstantsRepository, GithubClientGoesThroughTheProxyUnlessItsHostIsBypassed) {
  qh_test::PythonServer proxy(qh_test_paths::source_dir() / "tools" / "test-support" / "forward_proxy.py");
  const constants::RestApiConfig config{"http://127.0.0.1:" + std::to_string(server_.port()), "krev-data"};
  const constants::RestRequest request{"/repos/krev-data/krev-constants/commits", {}, {}};
  const auto proxy_url = "127.0.0.1:" + std::to_string(proxy.port());

  auto proxied = nw::make_github_client(config, nw::ProxyConfig{proxy_url, {"example.invalid"}, {}});
  auto answer = proxied->get(request);
  ASSERT_TRUE(answer) << answer.error().to_string();
  EXPECT_EQ(answer->status, 200);
  auto bypassed = nw::make_github_client(config, nw::ProxyConfig{proxy_url, {"127.0.0.*"}, {}});
  answer = bypassed->get(request);
  ASSERT_TRUE(answer) << answer.error().to_string();

  auto direct = quillhaven::data::network::build_http_client(std::nullopt,
                                                             quillhaven::data::network::RedirectRule::no_redirects());
  auto targets = (*direct)->get(proxy.url("/_targets"));
  ASSERT_TRUE(targets);
  const auto seen = nlohmann::json::parse(targets->body);
  ASSERT_EQ(seen.size(), 1U) << targets->body;
  EXPECT_EQ(seen[0].get<std::string>(), config.base_url + request.path);
}

// The release check against the source host's stand-in with its own release API address: every job asks
// again, and what it finds reaches the GUI as the job's one result.
class ReleaseApi : public testing::Test {
 protected:
  void SetUp() override { previous_ = constants::RestApiClients::current(); }
  void TearDown() override { constants::RestApiClients::install(previous_); }

  void publish(const std::string& tag) {
    std::ofstream(root_.path() / "release.json")
        << R"({"tag_name":")" << tag << R"(","name":"Next","body":"notes","html_url":"https://h/r",)"
        << R"("assets":[{"name":"quillhaven-1.0.3.zip","size":5,"browser_download_url":"https://h/a.zip"}]})";
  }
  nw::NetworkingPorts program_ports() {
    nw::ServiceAddresses addresses;
    addresses.release = {server_.url(""), "me", "app"};
    return nw::host_networking_ports(addresses);
  }
  std::vector<std::string> release_requests() {
    auto client = quillhaven::data::network::build_http_client(std::nullopt,
                                                               quillhaven::data::network::RedirectRule::no_redirects());
    auto log = (*client)->get(server_.url("/_requests"));
    std::vector<std::string> targets;
    if (log) {
      for (const auto& request : nlohmann::json::parse(log->body)) targets.push_back(request["target"]);
    }
    return targets;
  }

  krev_core::TempDir root_;
  qh_test::PythonServer server_{qh_test_paths::source_dir() / "tools" / "test-support" / "github_server.py",
                                {"--root", root_.path().string(), "--owner", "me", "--repo", "app"}};
  constants::RestApiClientHandle previous_;
};

TEST_F(ReleaseApi, EveryJobAsksAgainAndANewerReleaseArrivesWholeOthersUpToDateOrFailed) {
  qh_test::LogCapture log({"quillhaven::task::networking"});
  auto handle = nw::start_networking_thread(std::nullopt, program_ports());
  publish("v1.0.3");
  send(handle, std::make_unique<vc::CheckForAppUpdates>());
  auto got = collect(handle.events, 1);
  ASSERT_EQ(got.events.size(), 1U);
  const auto& available = as<R::UpdateAvailable>(got.events[0]);
  ASSERT_NE(available.release, nullptr);
  EXPECT_EQ(available.release->tag_name, "v1.0.3");
  EXPECT_EQ(available.release->body, "notes");
  ASSERT_EQ(available.release->assets.size(), 1U);
  EXPECT_EQ(available.release->assets[0].browser_download_url, "https://h/a.zip");

  publish("v1.0.2");
  send(handle, std::make_unique<vc::CheckForAppUpdates>());
  got = collect(handle.events, 1);
  ASSERT_EQ(got.events.size(), 1U);
  (void)as<R::UpToDate>(got.events[0]);

  fs::remove(root_.path() / "release.json");
  send(handle, std::make_unique<vc::CheckForAppUpdates>());
  got = collect(handle.events, 1);
  ASSERT_EQ(got.events.size(), 1U);
  const auto& failed = as<R::UpdateCheckFailed>(got.events[0]);
  EXPECT_TRUE(failed.error.starts_with("failed to check GitHub releases: ")) << failed.error;
  EXPECT_NE(failed.error.find("404"), std::string::npos) << failed.error;

  EXPECT_EQ(release_requests(), std::vector<std::string>(3, "/repos/me/app/releases/latest"));
  const auto messages = log.messages();
  EXPECT_EQ(std::ranges::count(messages, std::string("GitHub client is not proxied")), 1);
  EXPECT_EQ(std::ranges::count(messages, failed.error), 1) << "the failure is logged once";
}

TEST_F(ReleaseApi, TheThreadsProxyCarriesTheReleaseCheckAndItsCredentialsNeverReachTheLog) {
  qh_test::PythonServer proxy(qh_test_paths::source_dir() / "tools" / "test-support" / "forward_proxy.py");
  publish("v1.0.3");
  struct Case {
    const char* what;
    std::string url;
    std::vector<std::string> bypass;
    std::string logged;  // the start of the set-up line
    bool through_proxy;
  };
  const std::string proxy_url = "http://user:secret@127.0.0.1:" + std::to_string(proxy.port());
  const Case cases[] = {
      {"proxied", proxy_url, {"example.invalid"}, "GitHub client is proxied through ", true},
      {"bypassed", proxy_url, {"127.0.0.1"}, "GitHub client is proxied through ", false},
      {"malformed",
       "http://[bad@",
       {},
       "failed to build proxied GitHub client, falling back to a direct connection: ",
       false},
  };
  std::size_t proxied_before = 0;
  for (const auto& c : cases) {
    qh_test::LogCapture log({"quillhaven::task::networking", "quillhaven::util::http"});
    auto handle = nw::start_networking_thread(nw::ProxyConfig{c.url, c.bypass, {}}, program_ports());
    send(handle, std::make_unique<vc::CheckForAppUpdates>());
    const auto got = collect(handle.events, 1);
    ASSERT_EQ(got.events.size(), 1U) << c.what;
    (void)as<R::UpdateAvailable>(got.events[0]);

    auto direct = quillhaven::data::network::build_http_client(std::nullopt,
                                                               quillhaven::data::network::RedirectRule::no_redirects());
    auto targets = (*direct)->get(proxy.url("/_targets"));
    ASSERT_TRUE(targets);
    const auto seen = nlohmann::json::parse(targets->body).size();
    EXPECT_EQ(seen - proxied_before, c.through_proxy ? 1U : 0U) << c.what;
    proxied_before = seen;

    const auto messages = log.messages();
    EXPECT_TRUE(std::ranges::any_of(messages, [&](const auto& m) { return m.starts_with(c.logged); })) << c.what;
    for (const auto& message : messages) EXPECT_EQ(message.find("secret"), std::string::npos) << message;
  }
}

TEST(ServiceAddresses, SettingsReplaceTheBuiltInAddressesAndEmptyOnesKeepThem) {
  quillhaven_config::settings::AppSettings settings;
  const auto built_in = nw::ServiceAddresses::from_settings(settings);
  EXPECT_EQ(built_in.constants_api.base_url, "https://api.github.com");
  EXPECT_EQ(built_in.expected_values_url, quillhaven::data::network::DEFAULT_EXPECTED_VALUES_URL);
  EXPECT_EQ(built_in.release.api_url, quillhaven::data::network::DEFAULT_GITHUB_API_URL);

  settings.constants_api_url = "http://127.0.0.1:8001";
  settings.expected_values_url = "http://127.0.0.1:8002/ev.json";
  settings.release_api_url = "http://127.0.0.1:8003";
  const auto local = nw::ServiceAddresses::from_settings(settings);
  EXPECT_EQ(local.constants_api.base_url, "http://127.0.0.1:8001");
  EXPECT_EQ(local.constants_api.owner, built_in.constants_api.owner);
  EXPECT_EQ(local.expected_values_url, "http://127.0.0.1:8002/ev.json");
  EXPECT_EQ(local.release.api_url, "http://127.0.0.1:8003");
  EXPECT_EQ(local.release.owner, built_in.release.owner);
}

}  // namespace
