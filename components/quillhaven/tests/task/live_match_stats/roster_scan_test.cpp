#include <gtest/gtest.h>

#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/task/live_match_stats/roster_scan.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "krev_core/temp_dir.hpp"

#include <fstream>

using namespace quillhaven;
using namespace quillhaven::task::live_match_stats;
using namespace std::chrono_literals;
namespace pt = quillhaven_viewmodel::player_tracker;
namespace vm = quillhaven_viewmodel::match_stats;
using Status = pt::LiveStatsStatus;

namespace {

constexpr std::uint32_t kSampleBuild = 8123456;
constexpr krev_core::Instant kMatch{1'775'000'000, 5};
constexpr const char* kLogTarget = "quillhaven::task::live_match_stats";

const quillhaven::data::game_data::SharedBuildData& sample_build() {
  static const quillhaven::data::game_data::SharedBuildData build = [] {
    auto data = quillhaven::data::game_data::from_live_install(
        qh_test_paths::sample_dir(), kSampleBuild, "en", std::make_shared<const std::string>("null"), std::nullopt);
    return data ? std::make_shared<quillhaven::data::game_data::SharedBuild>(std::move(*data)) : nullptr;
  }();
  return build;
}

RosterScanRequest live_request(std::optional<std::uint32_t> build = kSampleBuild) {
  const auto folder = qh_test_paths::sample_dir() / "replays";
  return {folder / "tempArenaInfo.json", folder / "temp.krevreplay", build, kMatch};
}

krev_replays::analyzer::ArenaStateScan players(std::size_t count) {
  krev_replays::analyzer::ArenaStateScan scan{krev_core::ArenaId{42}, {}};
  for (std::size_t i = 0; i < count; ++i) {
    krev_replays::analyzer::PlayerStateData player;
    player.username = "Player" + std::to_string(i);
    player.realm = "eu";
    player.db_id = static_cast<std::int64_t>(1000 + i);
    player.ship_params_id = krev_core::GameParamId{7};
    scan.players.push_back(std::move(player));
  }
  return scan;
}

// A record that holds `kMatch` in progress, a fake clock that the scan's sleeps advance, and counts.
struct Scan {
  Scan() {
    quillhaven_i18n::set_current_locale("en");
    record.value.live_match.begin(kMatch);
    ports.now = [this] { return now; };
    ports.sleep = [this](RosterScanPorts::Clock::duration d) { now += d; };
  }
  Status status() const {
    std::shared_lock lock(record.lock);
    return record.value.live_match.status;
  }
  void run(const RosterScanRequest& request) { scan_live_roster(request, record, registry, client, ports); }

  pt::SharedPlayerTracker record;
  quillhaven::data::game_data::GameDataRegistry registry{qh_test_paths::sample_dir(), "en", ""};
  quillhaven::data::match_stats::MatchStatsClient client{
      {}, [] {
        return quillhaven::data::match_stats::BuildSite{"http://127.0.0.1:9", "k"};
      }};
  RosterScanPorts ports;
  RosterScanPorts::Clock::time_point now{std::chrono::hours(1)};
  int fetches = 0;
};

std::string unavailable_text(const Status& status) {
  const auto* u = std::get_if<Status::Unavailable>(&status.value);
  return u != nullptr ? quillhaven_viewmodel::player_tracker::unavailable_reason(*u) : "(not unavailable)";
}

}  // namespace

TEST(LiveRosterScan, SampleLiveReplayFillsTheRecordFromTheFakeBuildSite) {
  ASSERT_TRUE(sample_build());
  qh_test::PythonServer site(qh_test_paths::source_dir() / "tools" / "test-support" / "build_site_server.py");
  Scan scan;
  scan.registry.set_current(kSampleBuild, sample_build());
  scan.client = quillhaven::data::match_stats::MatchStatsClient({}, [&] {
    return quillhaven::data::match_stats::BuildSite{site.url("/"), "k"};
  });
  scan.run(live_request());

  std::shared_lock lock(scan.record.lock);
  const auto& live = scan.record.value.live_match;
  EXPECT_TRUE(live.identities.contains("tern"));
  const auto* ready = std::get_if<Status::Ready>(&live.status.value);
  ASSERT_NE(ready, nullptr) << unavailable_text(live.status);
  EXPECT_FALSE(ready->stats.empty());
  for (const auto& [account, stats] : ready->stats) {
    EXPECT_EQ(account, stats.account_id);
    EXPECT_EQ(stats.status, vm::PlayerStatus::Ok);
  }
}

TEST(LiveRosterScan, ArenaStateThatAppearsLateIsRetriedEveryThreeSeconds) {
  Scan scan;
  const auto start = scan.now;
  int attempts = 0;
  scan.ports.decode = [&](const krev_replays::ReplayFile&, std::uint32_t build) {
    EXPECT_EQ(build, kSampleBuild);
    ++attempts;
    return scan.now - start >= 10s ? std::optional(players(3)) : std::nullopt;
  };
  scan.ports.fetch =
      [&](const vm::MatchStatsRequest& request) -> std::expected<vm::MatchStatsResponse, vm::MatchStatsError> {
    ++scan.fetches;
    EXPECT_EQ(request.arena_id, 42u);
    vm::PlayerStatsOut player;
    player.account_id = 1001;
    player.ship_id = 7;
    return vm::MatchStatsResponse{42, {player}};
  };
  scan.run(live_request());
  EXPECT_EQ(attempts, 5);
  const auto status = scan.status();
  const auto* ready = std::get_if<Status::Ready>(&status.value);
  ASSERT_NE(ready, nullptr) << unavailable_text(status);
  EXPECT_TRUE(ready->stats.contains(1001));

  Scan never;
  never.ports.decode = [](const krev_replays::ReplayFile&, std::uint32_t) { return std::nullopt; };
  const auto began = never.now;
  never.run(live_request());
  EXPECT_EQ(never.now - began, 90s);
  EXPECT_EQ(unavailable_text(never.status()), "Could not read the match roster from the replay");
}

TEST(LiveRosterScan, UnreadableVersionOrFinishedReplayEndsAtOnce) {
  qh_test::LogCapture logs({kLogTarget});
  Scan unreadable;
  auto request = live_request(std::nullopt);
  request.arena_info_path = "/nonexistent/tempArenaInfo.json";
  unreadable.run(request);
  EXPECT_EQ(unavailable_text(unreadable.status()), "Could not read the match roster from the replay");
  EXPECT_TRUE(logs.messages().empty()) << "no file was read";

  Scan finished;
  const auto began = finished.now;
  finished.run({std::nullopt, "/nonexistent/a.krevreplay", kSampleBuild, kMatch});
  EXPECT_EQ(finished.now, began) << "a finished replay is tried once";
  EXPECT_EQ(unavailable_text(finished.status()), "Could not read the match roster from the replay");
}

TEST(LiveRosterScan, LookupFailuresBecomeTheReasonText) {
  const struct {
    std::size_t players;
    std::optional<vm::MatchStatsError> fetch_error;
    int fetches;
    const char* text;
  } cases[] = {
      {25, std::nullopt, 0, "25 players is over the 24 the service accepts"},
      {3, vm::MatchStatsError{vm::MatchStatsError::Cooldown{130}}, 1, "Rate limited, retry in 3 minutes"},
      {3, vm::MatchStatsError{vm::MatchStatsError::HttpStatus{502}}, 1, "the stats service answered 502"},
  };
  for (const auto& c : cases) {
    Scan scan;
    scan.ports.decode = [&](const krev_replays::ReplayFile&, std::uint32_t) {
      return std::optional(players(c.players));
    };
    scan.ports.fetch = [&](const vm::MatchStatsRequest&) -> std::expected<vm::MatchStatsResponse, vm::MatchStatsError> {
      ++scan.fetches;
      return std::unexpected(*c.fetch_error);
    };
    scan.run(live_request());
    EXPECT_EQ(unavailable_text(scan.status()), c.text);
    EXPECT_EQ(scan.fetches, c.fetches);
  }
}

TEST(LiveRosterScan, AChangedMatchKeepsItsOwnRecord) {
  qh_test::LogCapture logs({kLogTarget});
  constexpr krev_core::Instant kNext{1'775'000'900, 0};

  Scan replaced;
  replaced.record.value.live_match.begin(kNext);
  replaced.ports.decode = [](const krev_replays::ReplayFile&, std::uint32_t) {
    ADD_FAILURE() << "nothing is read for a replaced match";
    return std::nullopt;
  };
  replaced.run(live_request());
  EXPECT_EQ(replaced.status(), Status{});
  EXPECT_EQ(logs.messages(),
            std::vector<std::string>{"live roster scan: abandoned before it started, the match already changed"});

  // The user enters the next match while the request is under way.
  logs.clear();
  Scan overtaken;
  overtaken.ports.decode = [](const krev_replays::ReplayFile&, std::uint32_t) { return std::optional(players(2)); };
  overtaken.ports.fetch =
      [&](const vm::MatchStatsRequest&) -> std::expected<vm::MatchStatsResponse, vm::MatchStatsError> {
    std::unique_lock lock(overtaken.record.lock);
    overtaken.record.value.live_match.begin(kNext);
    overtaken.record.value.live_match.status.value = Status::Fetching{};
    return vm::MatchStatsResponse{42, {}};
  };
  overtaken.run(live_request());
  EXPECT_EQ(overtaken.status(), Status{Status::Fetching{}});
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"live roster scan: result dropped, the match already changed"});
}

namespace {

// The file as it is on disk, or the system's reason with the given message and the path.
TEST(ReadLiveFile, ReadsTheWholeFileOrSaysWhatFailedAndWhere) {
  krev_core::TempDir dir("read-live-file");
  std::string content(70000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7919 % 251);
  std::ofstream(dir.path() / "temp.krevreplay", std::ios::binary) << content;
  std::ofstream(dir.path() / "empty.json", std::ios::binary).flush();

  const auto whole = read_live_file(dir.path() / "temp.krevreplay", "failed to read the live replay");
  ASSERT_TRUE(whole) << whole.error().to_string();
  EXPECT_EQ(std::string(whole->begin(), whole->end()), content);
  const auto empty = read_live_file(dir.path() / "empty.json", "failed to read tempArenaInfo.json");
  ASSERT_TRUE(empty) << empty.error().to_string();
  EXPECT_TRUE(empty->empty());

  const struct {
    std::filesystem::path path;
    const char* reason;
  } failures[] = {{dir.path() / "missing.json", "No such file or directory"}, {dir.path(), "Is a directory"}};
  for (const auto& failure : failures) {
    const auto read = read_live_file(failure.path, "failed to read tempArenaInfo.json");
    ASSERT_FALSE(read) << failure.path;
    EXPECT_EQ(read.error().message(), "failed to read tempArenaInfo.json");
    EXPECT_EQ(read.error().to_string(),
              "failed to read tempArenaInfo.json: path: " + failure.path.string() + ": " + failure.reason);
  }
}

}  // namespace
