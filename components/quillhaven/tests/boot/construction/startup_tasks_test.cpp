#include "quillhaven/boot/construction/startup_tasks.hpp"
#include "quillhaven/data/versioned_constants/networking.hpp"

#include "construction_support.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/task/twitch/twitch_monitor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;
using boot::construction::CacheMaintenanceSteps;

using construction_test::joined;

TEST(CacheMaintenance, RunsEveryPassInOrderAndLogsOnlyWhatHappened) {
  krev_core::TempDir temp;
  struct Case {
    std::expected<bool, std::string> renamed;
    std::expected<std::uint64_t, std::string> migrated;
    std::expected<std::uint64_t, std::string> collected;
    std::string log;
  };
  const Case cases[] = {
      {false, 0u, 0u, ""},
      {true, 2u, 5u,
       "info migrated game data cache from vfs_common/ to common/\n"
       "info migrated 2 cached build(s) to deduplicated storage\n"
       "info removed 5 orphaned game data object(s)\n"},
      {std::unexpected("disk full"), std::unexpected("locked"), std::unexpected("busy"),
       "warning game data cache rename migration failed: disk full\n"
       "warning game data cache migration failed: locked\n"
       "warning game data cache GC skipped: busy\n"},
  };
  for (const auto& c : cases) {
    qh_test::LogCapture log({"quillhaven::app"});
    std::vector<std::string> calls;
    CacheMaintenanceSteps steps;
    steps.rename_legacy_store = [&](const fs::path&) {
      calls.push_back("rename");
      return c.renamed;
    };
    steps.migrate_builds_to_cas = [&](const fs::path&) {
      calls.push_back("cas");
      return c.migrated;
    };
    steps.collect_orphaned_objects = [&](const fs::path&) {
      calls.push_back("gc");
      return c.collected;
    };
    krev_data_mgr::MaintenanceGate finished;
    steps.finished = &finished;
    boot::construction::game_data_cache_maintenance(temp.path(), steps);
    EXPECT_EQ(calls, (std::vector<std::string>{"rename", "cas", "gc"}));
    EXPECT_EQ(joined(log), c.log);
    EXPECT_TRUE(finished.is_open());

    calls.clear();
    krev_data_mgr::MaintenanceGate nothing_to_do;
    steps.finished = &nothing_to_do;
    boot::construction::game_data_cache_maintenance(temp.path() / "missing", steps);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(nothing_to_do.is_open());
  }
}

using construction_test::CountingReceiver;
using construction_test::NullSender;

class StartupTasks : public ::testing::Test {
 protected:
  boot::construction::StartupTaskPorts ports() {
    boot::construction::StartupTaskPorts p;
    p.expected_values_path = [this] { return temp_.path() / "pr_expected_values.json"; };
    p.start_personal_rating_load = [](std::string text) {
      return boot::construction::start_personal_rating_load(std::move(text));
    };
    p.start_networking_thread = [this](const std::optional<quillhaven_viewmodel::proxy::ResolvedProxy>& proxy,
                                       const quillhaven_config::settings::AppSettings& settings) {
      proxies_.push_back(proxy);
      constants_addresses_.push_back(settings.constants_api_url);
      return boot::construction::NetworkingThread{std::make_shared<NullSender>(),
                                                  std::make_unique<CountingReceiver>(closed_)};
    };
    return p;
  }
  // Waits for the task's outcome, polling as the status area does.
  state::task::BackgroundTaskOutcome outcome_of(state::task::BackgroundTask& task) {
    for (int i = 0; i < 500; ++i) {
      if (auto outcome = task.poll(nullptr)) return std::move(*outcome);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no outcome";
    return std::unexpected(krev_core::ErrorReport("timed out"));
  }

  krev_core::TempDir temp_;
  int closed_ = 0;
  std::vector<std::optional<quillhaven_viewmodel::proxy::ResolvedProxy>> proxies_;
  std::vector<std::string> constants_addresses_;
};

TEST_F(StartupTasks, PersonalRatingLoadStartsOnlyFromAReadableCachedFile) {
  qh_test::LogCapture log({"quillhaven::app"});
  app::shell::App app;
  boot::construction::run_startup_tasks(app, ports());
  EXPECT_TRUE(app.state->background_tasks.empty());
  EXPECT_EQ(joined(log), "");

  // A folder where the file should be cannot be read as text.
  app::shell::App unreadable;
  fs::create_directory(temp_.path() / "pr_expected_values.json");
  boot::construction::run_startup_tasks(unreadable, ports());
  EXPECT_TRUE(unreadable.state->background_tasks.empty());
  EXPECT_EQ(joined(log), "error failed to read PR expected values file\n");
  fs::remove(temp_.path() / "pr_expected_values.json");

  std::ofstream(temp_.path() / "pr_expected_values.json") << R"({"time": 1717200000, "data": {"7": [1000, 0.5, 50]}})";
  app::shell::App loaded;
  boot::construction::run_startup_tasks(loaded, ports());
  ASSERT_EQ(loaded.state->background_tasks.size(), 1u);
  auto outcome = outcome_of(loaded.state->background_tasks[0]);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
  const auto* data = std::get_if<state::task::BackgroundTaskResult::PersonalRatingDataLoaded>(&outcome->value);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->data->time, 1717200000u);

  std::ofstream(temp_.path() / "pr_expected_values.json") << "{not json";
  app::shell::App broken;
  boot::construction::run_startup_tasks(broken, ports());
  ASSERT_EQ(broken.state->background_tasks.size(), 1u);
  EXPECT_FALSE(outcome_of(broken.state->background_tasks[0]).has_value());
}

TEST_F(StartupTasks, NetworkingThreadGetsTheProxyTheAddressesAndAReplacedReceiverClosesOnce) {
  app::shell::App app;
  app.state->proxy = quillhaven_viewmodel::proxy::ResolvedProxy{"http://gate:1", {}, {}};
  {
    auto write = app.state->settings->write();
    app.state->settings->value().settings.constants_api_url = "http://127.0.0.1:9";
  }
  boot::construction::run_startup_tasks(app, ports());
  ASSERT_EQ(proxies_.size(), 1u);
  EXPECT_EQ(proxies_[0]->url, "http://gate:1");
  EXPECT_EQ(constants_addresses_, std::vector<std::string>{"http://127.0.0.1:9"});
  EXPECT_NE(app.state->event_listener, nullptr);
  EXPECT_NE(app.networking, nullptr);
  EXPECT_EQ(closed_, 0);

  boot::construction::run_startup_tasks(app, ports());
  EXPECT_EQ(closed_, 1);  // the first receiver, replaced
}

class RecordingSender final : public state::tab_state::NetworkJobSender {
 public:
  std::unique_ptr<state::tab_state::NetworkJob> send(std::unique_ptr<state::tab_state::NetworkJob> job) override {
    jobs.push_back(std::move(job));
    return nullptr;
  }
  std::vector<std::unique_ptr<state::tab_state::NetworkJob>> jobs;
};

TEST_F(StartupTasks, NetworkingThreadIsAskedForLatestConstantsAndStaleExpectedValues) {
  const auto file = temp_.path() / "pr_expected_values.json";
  auto jobs_of_start = [&] {
    auto sender = std::make_shared<RecordingSender>();
    auto p = ports();
    p.start_personal_rating_load = {};
    p.start_networking_thread = [&](const auto&, const auto&) {
      return boot::construction::NetworkingThread{sender, std::make_unique<CountingReceiver>(closed_)};
    };
    app::shell::App app;
    {
      auto write = app.state->settings->write();
      app.state->settings->value().settings.constants_file_commit = "c7";
    }
    boot::construction::run_startup_tasks(app, p);
    return std::move(sender->jobs);
  };

  auto jobs = jobs_of_start();  // no expected values yet
  ASSERT_EQ(jobs.size(), 2u);
  const auto* latest = dynamic_cast<const data::versioned_constants::FetchLatestConstants*>(jobs[0].get());
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(latest->known_commit, "c7");
  EXPECT_NE(dynamic_cast<const data::versioned_constants::FetchPersonalRatingData*>(jobs[1].get()), nullptr);

  std::ofstream(file) << "{}";
  EXPECT_EQ(jobs_of_start().size(), 1u);  // fresh
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  EXPECT_EQ(jobs_of_start().size(), 2u);
}

TEST(ExpectedValuesNeedRefresh, MissingOrOlderThanAWeek) {
  krev_core::TempDir dir;
  const auto file = dir.path() / "values.json";
  const auto now = fs::file_time_type::clock::now();
  EXPECT_TRUE(boot::construction::expected_values_need_refresh(file, now));
  std::ofstream(file) << "{}";
  fs::last_write_time(file, now - std::chrono::hours(24 * 7) + std::chrono::minutes(1));
  EXPECT_FALSE(boot::construction::expected_values_need_refresh(file, now));
  fs::last_write_time(file, now - std::chrono::hours(24 * 7) - std::chrono::minutes(1));
  EXPECT_TRUE(boot::construction::expected_values_need_refresh(file, now));
}

TEST_F(StartupTasks, TwitchMonitorStartsOnceAndTheFrameReadsItsTokenFlag) {
  app::shell::App app;
  EXPECT_FALSE(app.ports.twitch_token_invalid);
  auto p = boot::construction::StartupTaskPorts::host();
  p.start_twitch_monitor(app);
  ASSERT_TRUE(app.state->twitch_client);
  ASSERT_TRUE(app.state->twitch_client->updates);
  ASSERT_TRUE(app.ports.twitch_token_invalid);
  EXPECT_FALSE(app.ports.twitch_token_invalid());
  {
    std::unique_lock lock(app.state->twitch_client->state->lock);
    app.state->twitch_client->state->token_invalid = true;
  }
  EXPECT_TRUE(app.ports.twitch_token_invalid());
  // A second start keeps the running monitor's channel.
  const auto* sender = &*app.state->twitch_client->updates;
  p.start_twitch_monitor(app);
  EXPECT_EQ(&*app.state->twitch_client->updates, sender);
  EXPECT_EQ(app.state->twitch_client->updates->try_send(task::twitch::MonitoredChannel{"x"}),
            task::twitch::TwitchUpdateSender::Sent::Sent);
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(StartupTasks, AnOlderCacheIsMigratedAtStartAndDumpsWaitForIt) {
  auto p = ports();
  p.maintenance = boot::construction::CacheMaintenanceSteps::host();
  krev_data_mgr::MaintenanceGate no_folder;
  p.maintenance.finished = &no_folder;
  p.game_data_cache_folder = [](const state::tab_state::TabState&) { return std::optional<fs::path>(); };
  app::shell::App without;
  boot::construction::run_startup_tasks(without, p);
  EXPECT_TRUE(no_folder.is_open()) << "nothing to maintain: dumps go ahead at once";

  // The older layouts: the store under its old name, a build of plain files, an object nothing names.
  const fs::path cache = temp_.path() / "game_data";
  write_file(cache / "vfs_common" / "00" / "000000000000000000", "orphan");
  write_file(cache / "14.1.0_200" / "metadata.toml", "version = \"14.1.0\"\nbuild = 200\n");
  write_file(cache / "14.1.0_200" / "vfs" / "gui" / "fonts" / "a.ttf", "font");
  write_file(cache / "14.1.0_200" / "vfs" / "scripts" / "entities.xml", "<entities/>");

  qh_test::LogCapture log({"quillhaven::app"});
  krev_data_mgr::MaintenanceGate finished;
  p.maintenance.finished = &finished;
  p.game_data_cache_folder = [&](const state::tab_state::TabState&) { return std::optional<fs::path>(cache); };
  app::shell::App app;
  boot::construction::run_startup_tasks(app, p);
  ASSERT_TRUE(finished.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(20)));

  EXPECT_EQ(joined(log),
            "info migrated game data cache from vfs_common/ to common/\n"
            "info migrated 1 cached build(s) to deduplicated storage\n"
            "info removed 1 orphaned game data object(s)\n");
  EXPECT_FALSE(fs::exists(cache / "vfs_common"));
  const auto metadata = krev_data_mgr::BuildMetadata::load(cache / "14.1.0_200" / "metadata.toml");
  ASSERT_TRUE(metadata);
  EXPECT_TRUE(metadata->materialized);
  EXPECT_EQ(metadata->files.size(), 2u);
  for (const auto& [key, hash] : metadata->files) {
    EXPECT_TRUE(fs::is_symlink(cache / "14.1.0_200" / "vfs" / key)) << key;
    EXPECT_TRUE(krev_data_mgr::CasStore::contains(cache / "common", hash)) << key;
  }
  std::ifstream font(cache / "14.1.0_200" / "vfs" / "gui" / "fonts" / "a.ttf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(font), {}), "font");
}

TEST_F(StartupTasks, SavingStartsOnlyWithADatabase) {
  app::shell::App app;
  int saving_started = 0;
  auto p = ports();
  p.start_saving = [&](app::shell::App&) { ++saving_started; };
  boot::construction::run_startup_tasks(app, p);
  EXPECT_EQ(saving_started, 0);
}

}  // namespace
