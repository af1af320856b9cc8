// The game-data repository jobs against the sample's published repository served by repo_server.py.

#include "quillhaven/data/game_data_jobs/game_data_jobs.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace quillhaven::game_data_jobs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Result = task::BackgroundTaskResult;
using Kind = Result::PlannedBuild::Kind;

// Every outcome the job sent, once its sender is gone.
std::vector<task::BackgroundTaskOutcome> outcomes_until_end(
    ui_channel::UiReceiver<task::BackgroundTaskOutcome>& receiver, const ui_channel::GuiHandle& gui) {
  std::vector<task::BackgroundTaskOutcome> sent;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (auto& message : receiver.drain(gui)) {
      if (std::holds_alternative<ui_channel::SenderGone>(message)) return sent;
      sent.push_back(std::move(std::get<0>(message)));
    }
    std::this_thread::sleep_for(1ms);
  }
  ADD_FAILURE() << "the job did not end";
  return sent;
}

struct Repository {
  qh_test::PythonServer server{qh_test_paths::source_dir() / "tools/test-support/repo_server.py",
                               {"--root", (qh_test_paths::sample_dir() / "repos/data").string()}};
  krev_core::TempDir cache{"qh-jobs-cache"};
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();

  RepositoryPorts ports() const {
    RepositoryPorts made;
    made.client = [] {
      return std::expected<krev_data_mgr::http::ClientHandle, krev_core::ErrorReport>(
          std::make_shared<const krev_data_mgr::http::Client>(krev_data_mgr::http::HttpOptions{}));
    };
    made.repository.raw_host = server.url("/raw");
    return made;
  }
};

TEST(PlanJob, TellsEachBuildsAvailabilityAndTheMissingObjects) {
  Repository repo;
  const auto start = start_game_data_download_plan(repo.ports());
  auto task = start({{8123456, "14.3.0"}, {8124999, "14.4.0"}, {7, "9.9.9"}}, repo.cache.path(), 41, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<task::BackgroundTaskKind::PlanningGameDataDownload>(task.kind.value));
  EXPECT_EQ(std::get<task::BackgroundTaskKind::PlanningGameDataDownload>(task.kind.value).ticket, task::PlanTicket{41});

  const auto sent = outcomes_until_end(*task.receiver, repo.gui);
  ASSERT_EQ(sent.size(), 1U);
  ASSERT_TRUE(sent[0]) << sent[0].error().to_string();
  const auto& planned = std::get<Result::GameDataDownloadPlanned>(sent[0]->value);
  EXPECT_EQ(planned.ticket, task::PlanTicket{41});
  EXPECT_GT(planned.unique_missing_objects, 10U);  // the local store is empty
  const std::vector<Result::PlannedBuild> expected{{8123456, "14.3.0", Kind::Exact, "", 0},
                                                   {8124999, "14.4.0", Kind::Nearest, "14.4.0", 8124456},
                                                   {7, "9.9.9", Kind::Unpublished, "", 0}};
  EXPECT_EQ(planned.builds, expected);
  EXPECT_EQ(planned.resolved, (std::vector<std::uint32_t>{8123456, 8124999}));
}

TEST(PlanJob, AnUnreachableRepositoryOrNoClientIsTheJobsError) {
  Repository repo;
  auto ports = repo.ports();
  auto [sender, receiver] = ui_channel::ui_channel<task::BackgroundTaskOutcome>();
  plan_game_data_download_thread(repo.cache.path(), {{8123456, "14.3.0"}}, task::PlanTicket{1}, ports,
                                 "http://127.0.0.1:" + std::to_string(qh_test::reserve_loopback_port()) + "/raw",
                                 sender);
  ports.client = [] {
    return std::expected<krev_data_mgr::http::ClientHandle, krev_core::ErrorReport>(
        std::unexpected(krev_core::ErrorReport("no proxy")));
  };
  plan_game_data_download_thread(repo.cache.path(), {{8123456, "14.3.0"}}, task::PlanTicket{2}, ports, std::nullopt,
                                 std::move(sender));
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
  auto* downloading = std::get_if<task::BackgroundTaskKind::DownloadingGameData>(&task.kind.value);
  ASSERT_NE(downloading, nullptr);
  EXPECT_EQ(std::get<fs::path>(downloading->origin), fs::path("/replays/a.krevreplay"));

  const auto sent = outcomes_until_end(*task.receiver, repo.gui);
  ASSERT_EQ(sent.size(), 1U);
  ASSERT_TRUE(sent[0]) << sent[0].error().to_string();
  const auto& downloaded = std::get<Result::GameDataDownloaded>(sent[0]->value);
  EXPECT_EQ(downloaded.downloaded,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{8123456, 8123456}, {8124999, 8124456}}));
  EXPECT_EQ(downloaded.failures, std::vector<std::uint32_t>{7});
  EXPECT_TRUE(fs::is_regular_file(repo.cache.path() / "14.3.0_8123456" / "metadata.toml"));
  const auto progress = downloading->progress.drain(repo.gui);
  EXPECT_FALSE(progress.empty()) << "the status line saw no progress";
  const auto messages = log.messages();
  EXPECT_TRUE(std::ranges::any_of(messages,
                                  [](const std::string& m) { return m.starts_with("failed to download build 7: "); }));
}

TEST(RunReporting, AJobThatThrowsStillReportsItsEnd) {
  qh_test::LogCapture log({"quillhaven::data::game_data_jobs"});
  auto gui = qh_test::make_fake_gui();
  auto [sender, receiver] = ui_channel::ui_channel<task::BackgroundTaskOutcome>();
  run_reporting("plan-game-data-download", sender,
                []() -> task::BackgroundTaskOutcome { throw std::runtime_error("index out of range"); });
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
}  // namespace quillhaven::game_data_jobs
