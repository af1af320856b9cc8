// The game-data repository jobs against the sample's published repository served by repo_server.py.

#include "quillhaven/data/game_data_jobs/game_data_jobs.hpp"

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/task/replay_parser/open_replay.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <shared_mutex>
#include <stdexcept>
#include <thread>

namespace quillhaven::data::game_data_jobs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Result = state::task::BackgroundTaskResult;
using Kind = Result::PlannedBuild::Kind;

// Every outcome the job sent, once its sender is gone.
std::vector<state::task::BackgroundTaskOutcome> outcomes_until_end(
    util::ui_channel::UiReceiver<state::task::BackgroundTaskOutcome>& receiver,
    const util::ui_channel::GuiHandle& gui) {
  // Ends when the last copy of the sender is gone. A caller that keeps one alive waits the full 30
  // seconds and gets a failure, so tests move their sender into the last job they start.
  std::vector<state::task::BackgroundTaskOutcome> sent;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (auto& message : receiver.drain(gui)) {
      if (std::holds_alternative<util::ui_channel::SenderGone>(message)) return sent;
      sent.push_back(std::move(std::get<0>(message)));
    }
    std::this_thread::sleep_for(1ms);
  }
  ADD_FAILURE() << "the job did not end";
  return sent;
}

// Each instance has its own server, cache folder and GUI, so stored builds and faults set through
// control() do not leak into another test.
struct Repository {
  qh_test::PythonServer server{qh_test_paths::source_dir() / "tools/test-support/repo_server.py",
                               {"--root", (qh_test_paths::sample_dir() / "repos/data").string()}};
  krev_core::TempDir cache{"qh-jobs-cache"};
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();

  // Returns a fresh value on each call, so a test can replace the client source or pass a changed
  // copy without touching the fixture. Jobs obtain their client by calling the function, which is
  // what lets tests make that step fail.
  RepositoryPorts ports() const {
    RepositoryPorts made;
    made.client = [] {
      return std::expected<krev_data_mgr::http::ClientHandle, krev_core::ErrorReport>(
          std::make_shared<const krev_data_mgr::http::Client>(krev_data_mgr::http::HttpOptions{}));
    };
    made.repository.raw_host = server.url("/raw");
    made.repository.api_base = server.url("/api");
    return made;
  }

  // A failed ASSERT here returns from this helper but not from the calling test, which then runs
  // on with the failure recorded. The same holds for cache_installed_build.
  void control(const std::string& command) const {
    const auto answer = krev_data_mgr::http::Client({}).get(server.url("/_control/" + command));
    ASSERT_TRUE(answer && answer->status == 200) << command;
  }

  // The installed build of the sample, downloaded into the cache as the program does.
  void cache_installed_build() {
    // Opened before the download starts, because these tests run no start-up maintenance that
    // would open it.
    krev_data_mgr::maintenance_finished().open();
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    download_game_data_thread(cache.path(), {{14, 3, 0, 8123456}}, false, ports(), std::nullopt, {}, std::move(sender));
    const auto sent = outcomes_until_end(receiver, gui);
    ASSERT_EQ(sent.size(), 1U);
    ASSERT_TRUE(sent[0]) << sent[0].error().to_string();
    // A build that could not be fetched is listed in a successful outcome, so checking the outcome
    // alone would miss it.
    ASSERT_EQ(std::get<Result::GameDataDownloaded>(sent[0]->value).failures, std::vector<std::uint32_t>{});
  }
};

std::string sample_tip() {
  std::ifstream in(qh_test_paths::sample_dir() / "repos/data/tip.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The searched text is 8 characters long, so at + 8 is the first character of the value, and 40
  // is the length of a commit hash in hex. It matches the first "sha" key written with one space
  // after the colon. If none is found the result is empty, and the comparisons with the job's tip
  // fail.
  const auto at = text.find("\"sha\": \"");
  return at == std::string::npos ? std::string() : text.substr(at + 8, 40);
}

// One validation's outcome and the progress it reported.
struct Validation {
  // Starts as an error, so a job that sends nothing fails the caller's check of the outcome
  // instead of looking like a success.
  state::task::BackgroundTaskOutcome outcome = std::unexpected(krev_core::ErrorReport("nothing sent"));
  std::vector<state::task::ProgressPair> progress;
};

// Takes the ports as an argument, unlike check_once, so a test can pass a client source that
// yields no client.
Validation validate_once(Repository& repo, RepositoryPorts ports) {
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  state::task::ProgressReceiver progress(std::make_shared<util::ui_channel::UiQueue<state::task::ProgressPair>>());
  validate_game_data_thread(repo.cache.path(), std::move(ports), std::nullopt,
                            game_data_cache::ProgressSender(progress.queue(), repo.gui, std::chrono::milliseconds(0)),
                            std::move(sender));
  // Waits for the job's end before the progress is drained, so that a single drain finds the
  // complete list.
  auto sent = outcomes_until_end(receiver, repo.gui);
  EXPECT_EQ(sent.size(), 1U);
  Validation out;
  if (!sent.empty()) out.outcome = std::move(sent[0]);
  for (auto& message : progress.drain(repo.gui)) {
    // The drain can also hold the SenderGone mark, which has no pair and is skipped.
    if (auto* pair = std::get_if<0>(&message)) out.progress.push_back(*pair);
  }
  return out;
}

state::task::BackgroundTaskOutcome check_once(Repository& repo, std::optional<std::string> commit) {
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  check_game_data_updates_thread(repo.cache.path(), std::move(commit), repo.ports(), std::nullopt, std::move(sender));
  auto sent = outcomes_until_end(receiver, repo.gui);
  EXPECT_EQ(sent.size(), 1U);
  // Without this, a job that sent nothing would make the next line read past the end of an empty
  // list.
  if (sent.empty()) return std::unexpected(krev_core::ErrorReport("nothing sent"));
  return std::move(sent[0]);
}

TEST(PlanJob, TellsEachBuildsAvailabilityAndTheMissingObjects) {
  Repository repo;
  const auto start = start_game_data_download_plan(repo.ports());
  // The three requests cover the three answers. Build 8123456 is published as asked. Build 8124999
  // is not, but its version 14.4.0 is published as build 8124456, so that one is named as the
  // nearest. Build 7 has neither.
  auto task = start({{8123456, "14.3.0"}, {8124999, "14.4.0"}, {7, "9.9.9"}}, repo.cache.path(), 41, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<state::task::BackgroundTaskKind::PlanningGameDataDownload>(task.kind.value));
  EXPECT_EQ(std::get<state::task::BackgroundTaskKind::PlanningGameDataDownload>(task.kind.value).ticket,
            state::task::PlanTicket{41});

  const auto sent = outcomes_until_end(*task.receiver, repo.gui);
  ASSERT_EQ(sent.size(), 1U);
  ASSERT_TRUE(sent[0]) << sent[0].error().to_string();
  const auto& planned = std::get<Result::GameDataDownloadPlanned>(sent[0]->value);
  // The ticket given at the start comes back in the result as well as in the task's kind, so an
  // answer can be matched to the plan it belongs to.
  EXPECT_EQ(planned.ticket, state::task::PlanTicket{41});
  EXPECT_GT(planned.unique_missing_objects, 10U);  // the local store is empty
  const std::vector<Result::PlannedBuild> expected{{8123456, "14.3.0", Kind::Exact, "", 0},
                                                   {8124999, "14.4.0", Kind::Nearest, "14.4.0", 8124456},
                                                   {7, "9.9.9", Kind::Unpublished, "", 0}};
  EXPECT_EQ(planned.builds, expected);
  // Lists the builds as they were asked for: 8124999 appears, not the 8124456 that stands in for
  // it. Build 7 is left out because nothing can serve it.
  EXPECT_EQ(planned.resolved, (std::vector<std::uint32_t>{8123456, 8124999}));
}

TEST(PlanJob, AnUnreachableRepositoryOrNoClientIsTheJobsError) {
  Repository repo;
  auto ports = repo.ports();
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  // The first job gets a copy of the sender and the second gets the original, so the channel ends
  // after both have reported. The address points at a reserved port, where no repository answers.
  plan_game_data_download_thread(repo.cache.path(), {{8123456, "14.3.0"}}, state::task::PlanTicket{1}, ports,
                                 "http://127.0.0.1:" + std::to_string(qh_test::reserve_loopback_port()) + "/raw",
                                 sender);
  // Replaced after the first call, so the two errors have different causes: a failed connection,
  // then a client that could not be made.
  ports.client = [] {
    return std::expected<krev_data_mgr::http::ClientHandle, krev_core::ErrorReport>(
        std::unexpected(krev_core::ErrorReport("no proxy")));
  };
  plan_game_data_download_thread(repo.cache.path(), {{8123456, "14.3.0"}}, state::task::PlanTicket{2}, ports,
                                 std::nullopt, std::move(sender));
  const auto sent = outcomes_until_end(receiver, repo.gui);
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_FALSE(sent[0]);
  ASSERT_FALSE(sent[1]);
  EXPECT_NE(sent[1].error().to_string().find("failed to build HTTP client"), std::string::npos);
}

TEST(DownloadJob, FetchesEachBuildAndListsTheOnesThatFailed) {
  Repository repo;
  qh_test::LogCapture log({"quillhaven::data::game_data_jobs"});
  krev_data_mgr::maintenance_finished().open();  // as the program does once its start-up maintenance ran
  const auto start = start_game_data_download(repo.ports());
  game_data_cache::GameDataDownloadRequest request;
  // The second is not published; the third is served by the published build of its version.
  request.versions = {{14, 3, 0, 8123456}, {9, 9, 9, 7}, {14, 4, 0, 8124999}};
  request.cache_folder = repo.cache.path();
  request.gui = repo.gui;
  request.origin = fs::path("/replays/a.krevreplay");
  auto task = start(std::move(request));
  // Points into the task instead of copying, because the progress receiver inside it is drained
  // further down. The task must therefore stay alive and unmoved until then.
  auto* downloading = std::get_if<state::task::BackgroundTaskKind::DownloadingGameData>(&task.kind.value);
  ASSERT_NE(downloading, nullptr);
  EXPECT_EQ(std::get<fs::path>(downloading->origin), fs::path("/replays/a.krevreplay"));

  const auto sent = outcomes_until_end(*task.receiver, repo.gui);
  ASSERT_EQ(sent.size(), 1U);
  // One failed build does not make the job an error: the outcome is a success that carries both
  // lists.
  ASSERT_TRUE(sent[0]) << sent[0].error().to_string();
  const auto& downloaded = std::get<Result::GameDataDownloaded>(sent[0]->value);
  EXPECT_EQ(downloaded.downloaded,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{8123456, 8123456}, {8124999, 8124456}}));
  EXPECT_EQ(downloaded.failures, std::vector<std::uint32_t>{7});
  EXPECT_EQ(downloaded.failure_reasons, std::vector<std::string>{"no game data published for build 7"});
  // The folder is named by version and build, here 14.3.0 and 8123456.
  EXPECT_TRUE(fs::is_regular_file(repo.cache.path() / "14.3.0_8123456" / "metadata.toml"));
  const auto progress = downloading->progress.drain(repo.gui);
  EXPECT_FALSE(progress.empty()) << "the status line saw no progress";
  const auto messages = log.messages();
  // The result holds the short reason; the log line is searched by its start because the rest is
  // the detailed error.
  EXPECT_TRUE(std::ranges::any_of(messages,
                                  [](const std::string& m) { return m.starts_with("failed to download build 7: "); }));
}

TEST(ValidateJob, FindsTheCachedBuildCleanThenACorruptObject) {
  Repository repo;
  repo.cache_installed_build();
  {
    auto [outcome, progress] = validate_once(repo, repo.ports());
    ASSERT_TRUE(outcome) << outcome.error().to_string();
    const auto& validated = std::get<Result::GameDataValidated>(outcome->value);
    EXPECT_EQ(validated.tip, sample_tip());
    ASSERT_EQ(validated.builds.size(), 1U);
    EXPECT_EQ(validated.builds[0].build, 8123456U);
    EXPECT_EQ(validated.builds[0].version, "14.3.0");
    EXPECT_TRUE(std::holds_alternative<state::task::BuildValidationOutcome::Clean>(validated.builds[0].outcome.value));
    ASSERT_FALSE(progress.empty());
    // One cached build gives one step, so the last pair is 1 of 1.
    EXPECT_EQ(progress.back(), (state::task::ProgressPair{1, 1}));
  }
  // One stored object loses its content.
  fs::path victim;
  // The cache holds a single build, so it does not matter which stored object the walk meets
  // first.
  for (const auto& entry : fs::recursive_directory_iterator(repo.cache.path() / "common")) {
    if (entry.is_regular_file()) {
      victim = entry.path();
      break;
    }
  }
  ASSERT_FALSE(victim.empty());
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the second validation reads the object.
  std::ofstream(victim, std::ios::binary | std::ios::trunc) << "not the object";
  auto [outcome, progress] = validate_once(repo, repo.ports());
  // Damage in the cache is a finding about a build, not a failure of the job, so the outcome is
  // still a success and the detail sits in NeedsRepair.
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  const auto& validated = std::get<Result::GameDataValidated>(outcome->value);
  ASSERT_EQ(validated.builds.size(), 1U);
  const auto* repair =
      std::get_if<state::task::BuildValidationOutcome::NeedsRepair>(&validated.builds[0].outcome.value);
  ASSERT_NE(repair, nullptr);
  EXPECT_NE(repair->detail.find("corrupt object"), std::string::npos) << repair->detail;
}

TEST(CheckJob, NothingNewerForTheCachedBuildAndTheTipsFailureIsTheJobsError) {
  Repository repo;
  repo.cache_installed_build();
  // Run once with no stored commit and once with the current tip; neither may report an update for
  // a build that was just downloaded.
  for (const std::optional<std::string>& commit : {std::optional<std::string>(), std::optional(sample_tip())}) {
    const auto outcome = check_once(repo, commit);
    ASSERT_TRUE(outcome) << outcome.error().to_string();
    const auto& checked = std::get<Result::GameDataUpdatesChecked>(outcome->value);
    EXPECT_EQ(checked.tip, sample_tip());
    EXPECT_TRUE(checked.updates.empty());
  }
  // A cached build whose files differ from the published ones has newer data.
  const fs::path metadata = repo.cache.path() / "14.3.0_8123456" / "metadata.toml";
  std::ifstream in(metadata);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Closed before the same file is opened again and truncated for writing.
  in.close();
  // Finds the first quoted value after the [files] heading. hash_at is the position of the equals
  // sign, so + 3 steps over it, the space and the quote to the first character of the value. If
  // the heading is missing, the inner search gives npos, the outer one does too, and the ASSERT
  // stops the test.
  const auto hash_at = text.find("= \"", text.find("[files]"));
  ASSERT_NE(hash_at, std::string::npos);
  // A '0' becomes '1' and any other character becomes '0', so the value changes whatever it was,
  // while its length stays the same.
  text[hash_at + 3] = text[hash_at + 3] == '0' ? '1' : '0';
  std::ofstream(metadata, std::ios::trunc) << text;
  // The commit is not even a hash, yet the job succeeds and reports the build whose file entry was
  // altered.
  const auto outcome = check_once(repo, "an older commit");
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  const auto& checked = std::get<Result::GameDataUpdatesChecked>(outcome->value);
  ASSERT_EQ(checked.updates.size(), 1U);
  EXPECT_EQ(checked.updates[0].build, 8123456U);
  EXPECT_EQ(checked.updates[0].version, "14.3.0");

  // Kept last, because from here on the server answers the API calls with status 500.
  repo.control("fault?prefix=/api&kind=500");
  EXPECT_FALSE(check_once(repo, std::nullopt));
}

TEST(CacheJobs, AClientSourceWithoutAClientIsTheJobsErrorNotACrash) {
  Repository repo;
  auto ports = repo.ports();
  // The expected does hold a value here, and that value is a null pointer. Checking the expected
  // alone would let it through and the job would then use a null client.
  ports.client = [] { return std::expected<krev_data_mgr::http::ClientHandle, krev_core::ErrorReport>(nullptr); };
  auto [outcome, progress] = validate_once(repo, ports);
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().to_string().find("failed to build HTTP client"), std::string::npos);

  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  // Plan and download share the channel: a copy goes to the first and the original to the second,
  // so two outcomes arrive before the end.
  plan_game_data_download_thread(repo.cache.path(), {{8123456, "14.3.0"}}, state::task::PlanTicket{3}, ports,
                                 std::nullopt, sender);
  download_game_data_thread(repo.cache.path(), {{14, 3, 0, 8123456}}, false, ports, std::nullopt, {},
                            std::move(sender));
  const auto sent = outcomes_until_end(receiver, repo.gui);
  ASSERT_EQ(sent.size(), 2U);
  for (const auto& one : sent) {
    ASSERT_FALSE(one);
    EXPECT_NE(one.error().to_string().find("failed to build HTTP client"), std::string::npos);
  }
}

// A replay of a build that the installation lacks opens through the session with the data of that build's
// dump, once the download has put it into the cache.
TEST(DownloadJob, AReplayOfADownloadedBuildOpensWithTheDumpsData) {
  krev_core::TempDir appdata("qh-jobs-appdata");
  const char* kept = std::getenv("APPDATA");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::optional<std::string> previous = kept ? std::optional<std::string>(kept) : std::nullopt;
  ::setenv("APPDATA", appdata.path().c_str(), 1);
  Repository repo;
  krev_data_mgr::maintenance_finished().open();
  const fs::path replay =
      qh_test_paths::sample_dir() / "fixtures/other_build/20260406_190000_first_battle_Rook.krevreplay";

  // Built while the cache is still empty, to show that the installation alone cannot open this
  // replay.
  const game_data::GameDataRegistry before(qh_test_paths::sample_dir(), "en", repo.cache.path().string());
  const auto missing = task::replay_parser::open_replay(before, replay);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().to_string().contains("Game data for replay build 8124456 (version 14.4.0)"))
      << missing.error().to_string();

  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  download_game_data_thread(repo.cache.path(), {{14, 4, 0, 8124456}}, false, repo.ports(), std::nullopt, {},
                            std::move(sender));
  const auto sent = outcomes_until_end(receiver, repo.gui);
  ASSERT_EQ(sent.size(), 1U);
  ASSERT_TRUE(sent[0]) << sent[0].error().to_string();

  // A new registry is made after the download, so the test does not depend on whether the earlier
  // one would notice a build added to the cache later.
  const game_data::GameDataRegistry session(qh_test_paths::sample_dir(), "en", repo.cache.path().string());
  const auto opened = task::replay_parser::open_replay(session, replay);
  ASSERT_TRUE(opened) << opened.error().to_string();
  {
    // The replay's data is read under its shared lock. The scope releases it before the registry
    // is asked for the build again.
    std::shared_lock lock(opened->second->lock);
    const auto& data = opened->second->data;
    EXPECT_EQ(data.build, 8124456U);
    ASSERT_TRUE(data.dump_dir);
    // The dump folder lies directly in the cache, which proves that the data came from the
    // download and not from the installation.
    EXPECT_EQ(data.dump_dir->parent_path(), repo.cache.path());
    ASSERT_TRUE(data.game_metadata);
    EXPECT_FALSE(data.game_metadata->params().empty());
  }
  // The registry hands back the same object it opened, so the build was kept and not loaded twice.
  EXPECT_EQ(session.cached_build(8124456), opened->second);
  // A variable that was not set before is removed again, since an empty value would not be the
  // same as none.
  if (previous) {
    ::setenv("APPDATA", previous->c_str(), 1);
  } else {
    ::unsetenv("APPDATA");
  }
}

TEST(RunReporting, AJobThatThrowsStillReportsItsEnd) {
  qh_test::LogCapture log({"quillhaven::data::game_data_jobs"});
  auto gui = qh_test::make_fake_gui();
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  // The job's exception must become an error outcome that names the thread. The sender is passed
  // by name and still belongs to the test afterwards, so the block below moves it into a local
  // that dies at once; otherwise the receiver would not see the end.
  run_reporting("plan-game-data-download", sender,
                []() -> state::task::BackgroundTaskOutcome { throw std::runtime_error("index out of range"); });
  { [[maybe_unused]] auto gone = std::move(sender); }
  const auto sent = outcomes_until_end(receiver, gui);
  ASSERT_EQ(sent.size(), 1U);
  ASSERT_FALSE(sent[0]);
  EXPECT_EQ(sent[0].error().to_string(), "thread 'plan-game-data-download' panicked: index out of range");
  const auto messages = log.messages();
  EXPECT_NE(std::ranges::find(messages, "thread 'plan-game-data-download' panicked: index out of range"),
            messages.end());
}

}  // namespace
}  // namespace quillhaven::data::game_data_jobs
