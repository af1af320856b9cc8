/*
 * Checks how cache entries become game versions and how the cache actions start, skip and record
 * background jobs. CacheFixture builds a tab state over a temporary APPDATA folder and swaps the
 * check, validate and download jobs for lambdas that count calls or store requests. A test calls
 * an action, then looks at the state's flags, lists and task queue. Where a job runs on its own
 * thread, wait_for_end must drain its receiver before the counters are read. The download tests
 * set a runtime in the state first, since a repair without one stops early.
 */
#include "quillhaven/data/game_data_cache/game_data_cache.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_replay_insights/fire_chance/sections.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// The settings tab defines the summary; any value stands for it here.
struct quillhaven::state::tab_state::GameDataCacheSummary {};

namespace {

using namespace quillhaven;
using namespace quillhaven::data::game_data_cache;
using namespace std::chrono_literals;
using krev_core::GameVersion;

TEST(CacheEntryVersion, MajorMustBeANumberAndBuildNonZero) {
  struct Case {
    std::string_view text;
    std::uint32_t build;
    std::optional<GameVersion> version;
  };
  for (const Case& c : {Case{"15", 7, GameVersion{15, 0, 0, 7}}, Case{"13.1", 1234, GameVersion{13, 1, 0, 1234}},
                        Case{"13.1.2.9", 5, GameVersion{13, 1, 2, 5}}, Case{"1.x.3", 5, GameVersion{1, 0, 3, 5}},
                        Case{"x.1.2", 5, std::nullopt}, Case{"abc", 5, std::nullopt}, Case{"", 5, std::nullopt},
                        Case{"13.1", 0, std::nullopt}, Case{"99999999999.1", 5, std::nullopt}}) {
    EXPECT_EQ(cache_entry_version(c.text, c.build), c.version) << c.text << " " << c.build;
  }
}

class FakeHullforgeClient : public quillhaven::state::tab_state::HullforgeClient {};

// The job lambdas capture this, so a fixture must stay where it was built and outlive the jobs it
// started.
struct CacheFixture {
  krev_core::TempDir appdata;
  std::unique_ptr<quillhaven::state::tab_state::TabState> state =
      quillhaven::state::tab_state::TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();
  // Atomic because the job threads add to the counters while the test's thread reads them.
  std::atomic<int> checks{0};
  std::atomic<int> validations{0};
  std::vector<GameDataDownloadRequest> downloads;
  // Read by the env lambda at each call, so a test can reset it after construction to act as an
  // environment without APPDATA.
  std::optional<std::string> appdata_value;
  CacheJobs jobs;

  CacheFixture() : appdata_value(appdata.path().string()) {
    state->gui_context = gui;
    jobs.env = [this](const char* name) -> std::optional<std::string> {
      return std::string_view(name) == "APPDATA" ? appdata_value : std::nullopt;
    };
    // Sends one result and then lets its sender go, which wait_for_end sees as a count of 1. The
    // expected commit is the one the constructor stores in the settings below.
    jobs.check_updates = [this](std::filesystem::path folder, std::optional<std::string> commit,
                                std::optional<std::string>, std::optional<ProxyConfig>, TaskSender sender) {
      EXPECT_EQ(folder, appdata.path() / "Quillhaven" / "data" / "game_data");
      EXPECT_EQ(commit, "abc123");
      ++checks;
      (void)sender.send(quillhaven::state::task::BackgroundTaskResult{
          quillhaven::state::task::BackgroundTaskResult::GameDataUpdatesChecked{"tip", {}}});
    };
    // Reports one progress pair on the separate progress channel and sends no result, so the
    // task's own receiver ends with a count of 0.
    jobs.validate = [this](std::filesystem::path, std::optional<std::string>, std::optional<ProxyConfig>,
                           ProgressSender progress, TaskSender) {
      ++validations;
      (void)progress.send({1, 2});
    };
    jobs.start_download = [this](GameDataDownloadRequest request) {
      downloads.push_back(std::move(request));
      return quillhaven::state::task::BackgroundTask{
          {quillhaven::state::task::BackgroundTaskKind::PlanningGameDataDownload{}}, std::nullopt};
    };
    // Held until the constructor returns, so the commit is changed under the settings' write lock.
    auto lock = state->settings->write();
    state->settings->value().settings.game_data_repo_commit = "abc123";
  }
};

// Waits until the task's job has ended (its sender is gone) and returns what it sent.
std::size_t wait_for_end(quillhaven::state::task::BackgroundTask& task,
                         const quillhaven::util::ui_channel::GuiHandle& gui) {
  std::size_t results = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    // One drain can hold results followed by SenderGone, so the results before it are counted
    // first. The deadline turns a job that hangs into a test failure instead of an endless wait.
    for (auto& message : task.receiver->drain(gui)) {
      if (std::holds_alternative<quillhaven::util::ui_channel::SenderGone>(message)) return results;
      ++results;
    }
    std::this_thread::sleep_for(1ms);
  }
  ADD_FAILURE() << "the job did not end";
  return results;
}

TEST(CacheActions, RepeatedCheckAndValidateClicksStartOneThreadEach) {
  CacheFixture f;
  check_game_data_updates(*f.state, f.jobs);
  check_game_data_updates(*f.state, f.jobs);
  validate_game_data(*f.state, f.jobs);
  validate_game_data(*f.state, f.jobs);
  // Both flags must still be true here even if a job has already finished, so the end of a job
  // does not clear them by itself.
  EXPECT_TRUE(f.state->updates_check_running);
  EXPECT_TRUE(f.state->validation_running);
  ASSERT_EQ(f.state->background_tasks.size(), 2U);
  // Tasks are queued in click order: index 0 is the check, index 1 the validation. Both waits come
  // before the counters, or a job that has not run yet would be read as 0.
  EXPECT_EQ(wait_for_end(f.state->background_tasks[0], f.gui), 1U);
  EXPECT_EQ(wait_for_end(f.state->background_tasks[1], f.gui), 0U);
  EXPECT_EQ(f.checks, 1);
  EXPECT_EQ(f.validations, 1);

  auto& validating = std::get<quillhaven::state::task::BackgroundTaskKind::ValidatingGameData>(
      f.state->background_tasks[1].kind.value);
  const auto progress = validating.progress.drain(f.gui);
  ASSERT_EQ(progress.size(), 1U);
  EXPECT_EQ(std::get<0>(progress[0]), (quillhaven::state::task::ProgressPair{1, 2}));
  bool asked_after_100ms = false;
  // The fake GUI may hold other requests too, so one with the 100 ms delay is enough.
  for (const auto& request : f.gui->take())
    asked_after_100ms |= request == std::optional<std::chrono::nanoseconds>(100ms);
  EXPECT_TRUE(asked_after_100ms);
}

TEST(CacheActions, NothingStartsWithoutACacheFolder) {
  CacheFixture f;
  // With a runtime and a listed build in place, the missing folder is the one thing left that can
  // stop the update. The list has to survive, as nothing was requested for it.
  f.appdata_value.reset();
  f.state->builds_with_updates = {{"15", 7}};
  f.state->runtime = quillhaven_config::tables::Runtime::current_thread();
  check_game_data_updates(*f.state, f.jobs);
  validate_game_data(*f.state, f.jobs);
  update_cached_builds(*f.state, f.jobs);
  EXPECT_FALSE(f.state->updates_check_running);
  EXPECT_TRUE(f.state->background_tasks.empty());
  EXPECT_EQ(f.state->builds_with_updates.size(), 1U);
}

TEST(CacheActions, UpdateAllTurnsEntriesIntoVersionsAndUsesTheListUp) {
  CacheFixture f;
  f.state->runtime = quillhaven_config::tables::Runtime::current_thread();
  f.state->data_repository_override = "mirror";
  // The second entry has no numeric major and the third has build 0, so both are skipped; the
  // other two keep their order in the request.
  f.state->builds_with_updates = {{"15", 7}, {"abc", 3}, {"14.2", 0}, {"13.1.2", 9}};
  update_cached_builds(*f.state, f.jobs);
  ASSERT_EQ(f.downloads.size(), 1U);
  EXPECT_EQ(f.downloads[0].versions, (std::vector<GameVersion>{{15, 0, 0, 7}, {13, 1, 2, 9}}));
  EXPECT_TRUE(f.downloads[0].refresh_cached);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(f.downloads[0].origin));
  EXPECT_EQ(f.downloads[0].repository_override, "mirror");
  EXPECT_EQ(f.downloads[0].cache_folder, f.appdata.path() / "Quillhaven" / "data" / "game_data");
  EXPECT_TRUE(f.state->builds_with_updates.empty());
  EXPECT_EQ(f.state->background_tasks.size(), 1U);

  update_cached_builds(*f.state, f.jobs);
  EXPECT_EQ(f.downloads.size(), 1U) << "a second click finds the list empty";

  // Neither entry yields a version, so no request is made, yet the list is emptied as after a real
  // download.
  f.state->builds_failing_validation = {{"abc", 3}, {"1", 0}};
  repair_cached_builds(*f.state, f.jobs);
  EXPECT_EQ(f.downloads.size(), 1U);
  EXPECT_TRUE(f.state->builds_failing_validation.empty()) << "skipped entries are used up too";
}

// The fixture sets no runtime, so the action stops before it consumes the list and the entry stays
// for a later click.
TEST(CacheActions, RepairWithoutRuntimeKeepsTheListAndWarns) {
  CacheFixture f;
  qh_test::LogCapture log({"quillhaven::tab_state"});
  f.state->builds_failing_validation = {{"15.1", 4}};
  repair_cached_builds(*f.state, f.jobs);
  EXPECT_EQ(f.state->builds_failing_validation.size(), 1U);
  EXPECT_TRUE(f.downloads.empty());
  const auto events = log.events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].level, spdlog::level::warn);
  EXPECT_EQ(events[0].message, "game data cannot be downloaded because the async runtime is not available");
}

TEST(CacheActions, NewCacheFolderIsStoredAndWhatWasComputedForTheOldOneIsDropped) {
  CacheFixture f;
  f.state->game_data_cache_summary = std::make_shared<const quillhaven::state::tab_state::GameDataCacheSummary>();
  auto& caches = krev_replay_insights::fire_chance::fire_section_caches();
  {
    // The scope ends the lock before the folder is changed: that call empties this same set and
    // could otherwise wait on a lock its own thread holds.
    std::unique_lock lock(caches.lock);
    caches.unavailable_builds.insert(77);
  }
  // Counted after the fixture's own write, so writes + 1 means the change took exactly one write
  // access.
  const auto writes = f.state->settings->write_accesses();
  set_game_data_cache_dir(*f.state, "/srv/cache");
  EXPECT_EQ(f.state->settings->write_accesses(), writes + 1);
  EXPECT_EQ(f.state->settings->value().settings.game_data_cache_dir, "/srv/cache");
  EXPECT_EQ(f.state->game_data_cache_summary, nullptr);
  EXPECT_TRUE(caches.unavailable_builds.empty());
  // The stored folder wins over APPDATA, which is still set here, and is used as it is, without
  // the "Quillhaven/data/game_data" tail.
  EXPECT_EQ(game_data_cache_folder(*f.state, f.jobs.env), std::filesystem::path("/srv/cache"));
}

}  // namespace
