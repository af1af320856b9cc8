// The program's game-data jobs on the sample installation, with the data repository served by
// repo_server.py: a dropped replay of the build the installation lacks offers that build's download, the
// dialog plans it and downloads it, and the replay opens with the downloaded data; the settings' cache
// actions report on the cache.

#include "../../support/drawn_text.hpp"
#include "../../support/imgui_windows.hpp"
#include "../../support/sample_app.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "krev_data_mgr/http.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/main_dock/main_dock.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <shared_mutex>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;
using K = state::task::BackgroundTaskKind;

constexpr std::uint32_t kOtherBuild = 8124456;

class GameDataDownloadProgram : public qh_test::SampleApp {
 protected:
  void SetUp() override {
    // As the program does once its start-up maintenance ran.
    krev_data_mgr::maintenance_finished().open();
    SampleApp::SetUp();
    // As the program's construction gives it one; downloads run on it.
    app->state->runtime = quillhaven_config::tables::Runtime::multi_thread(2);
    replay = install.path() / "elsewhere" / "20260406_190000_first_battle_Rook.krevreplay";
    fs::create_directories(replay.parent_path());
    fs::copy_file(qh_test_paths::sample_dir() / "fixtures" / "other_build" / replay.filename(), replay);
  }

  void adjust_settings(quillhaven_config::settings::AppSettings& settings) override {
    settings.game_data_cache_dir = cache.path().string();
    settings.data_repo_api_url = server.url("/api");
    settings.data_repo_raw_url = server.url("/raw");
  }

  void control(const std::string& command) const {
    const auto answer = krev_data_mgr::http::Client({}).get(server.url("/_control/" + command));
    ASSERT_TRUE(answer && answer->status == 200) << command;
  }

  const app::download_dialog::GameDataDownloadDialog& dialog() const { return services->download_dialog; }

  bool downloading() const {
    return std::ranges::any_of(app->state->background_tasks, [](const state::task::BackgroundTask& t) {
      return std::holds_alternative<K::DownloadingGameData>(t.kind.value);
    });
  }

  // Presses one of the dialog's buttons by its label, as a user does.
  void press_in_dialog(const std::string& label) {
    gui.frame([&] { app->draw(); });
    const ImGuiWindow* window = qh_test::shown_window("Download Game Data");
    ASSERT_NE(window, nullptr) << "the dialog is not shown";
    // "Download" also begins the window's title: the button is the one on the row of "Dismiss".
    const auto dismiss = qh_test::drawn_text_centre("Dismiss");
    ASSERT_TRUE(dismiss);
    ImVec2 at = *dismiss;
    if (label == "Download") at.x = window->Pos.x + ImGui::GetStyle().WindowPadding.x + 12.0F;
    gui.click([&] { app->draw(); }, at);
  }

  bool has_toast(const std::string& text) const {
    const auto texts = toast_texts();
    return std::ranges::find(texts, text) != texts.end();
  }

  // Clicks a button of the settings tab by its label and waits until the job it started has ended.
  void run_cache_action(const std::string& label, const std::function<bool()>& running) {
    // The program's own update check in the menu bar says "Check for Updates" too, and comes first.
    const std::size_t skip = label == "Check for Updates" ? 1 : 0;
    clear_toasts();
    app::main_dock::bring_to_front(app->dock, state::tabs::AppTab::of(state::tabs::AppTabKind::Settings));
    gui.frame([&] { app->draw(); });
    gui.frame([&] { app->draw(); });
    const auto at = qh_test::drawn_text_centre(label, skip);
    ASSERT_TRUE(at) << label << " is not shown";
    gui.click([&] { app->draw(); }, *at);
    ASSERT_TRUE(frames_until([&] { return !running() && app->state->background_tasks.empty(); })) << label;
  }

  qh_test::PythonServer server{qh_test_paths::source_dir() / "tools/test-support/repo_server.py",
                               {"--root", (qh_test_paths::sample_dir() / "repos/data").string()}};
  krev_core::TempDir cache{"qh-download-cache"};
  fs::path replay;
};

TEST_F(GameDataDownloadProgram, AReplayOfTheMissingBuildIsDownloadedThroughItsDialogAndOpens) {
  ASSERT_FALSE(dialog().is_open());
  app::shell::FrameInput drop;
  drop.files.dropped = {{replay}};
  gui.frame([&] { app->draw(drop); });
  ASSERT_TRUE(frames_until([&] { return dialog().is_open(); })) << "the missing build's download was not offered";
  ASSERT_EQ(dialog().rows.size(), 1U);
  EXPECT_EQ(dialog().rows[0].build, kOtherBuild);
  EXPECT_EQ(dialog().rows[0].version, "14.4.0");

  ASSERT_TRUE(frames_until([&] {
    return std::holds_alternative<app::download_dialog::DownloadPlan>(dialog().plan.value);
  })) << "no plan arrived";
  EXPECT_EQ(dialog().rows[0].availability.kind, app::download_dialog::DownloadAvailability::Kind::Exact);
  EXPECT_TRUE(dialog().rows[0].ticked);
  EXPECT_GT(std::get<app::download_dialog::DownloadPlan>(dialog().plan.value).unique_missing_objects, 10U);
  gui.frame([&] { app->draw(); });
  EXPECT_TRUE(qh_test::drawn_text_centre("published")) << "the row does not say the build is published";

  // One object's answer waits, so the download is caught while it runs.
  control("fault?prefix=/raw/krev-data/krev-replay-data/main/common/&kind=stall&times=1");
  press_in_dialog("Download");
  EXPECT_FALSE(dialog().is_open()) << "the dialog stays once its download started";
  ASSERT_TRUE(downloading());
  ASSERT_TRUE(frames_until([&] {
    for (const auto& t : app->state->background_tasks) {
      const auto* d = std::get_if<K::DownloadingGameData>(&t.kind.value);
      if (d != nullptr && d->last_progress && d->last_progress->first + 1 == d->last_progress->second) return true;
    }
    return false;
  })) << "the progress did not reach all objects but the held one";
  gui.frame([&] { app->draw(); });
  EXPECT_TRUE(qh_test::drawn_text_centre("Downloading game data...")) << "the status line shows no download";
  control("release");

  ASSERT_TRUE(frames_until([&] { return !downloading(); }));
  const auto toasts = toast_texts();
  EXPECT_NE(std::ranges::find(toasts, "Downloaded game data for build " + std::to_string(kOtherBuild)), toasts.end());
  ASSERT_TRUE(frames_until([&] { return !app->state->replay_workspace.open_replays().empty(); }))
      << "the replay did not open after its download";
  const auto opened = app->state->replay_workspace.open_replays().front();
  {
    std::shared_lock lock(opened->lock);
    EXPECT_EQ(opened->path, replay);
    EXPECT_TRUE(opened->battle_report) << "the replay opened without its report";
  }
  EXPECT_TRUE(fs::is_regular_file(cache.path() / ("14.4.0_" + std::to_string(kOtherBuild)) / "metadata.toml"));
  EXPECT_FALSE(dialog().is_open());
}

TEST_F(GameDataDownloadProgram, AFailedPlanSaysSoAndDismissLeavesNothingRunning) {
  control("fault?prefix=/raw/&kind=404");
  app::shell::FrameInput drop;
  drop.files.dropped = {{replay}};
  gui.frame([&] { app->draw(drop); });
  ASSERT_TRUE(frames_until([&] { return dialog().is_open(); }));
  ASSERT_TRUE(frames_until(
      [&] { return std::holds_alternative<app::download_dialog::DownloadPlanState::Failed>(dialog().plan.value); }));
  gui.frame([&] { app->draw(); });
  EXPECT_TRUE(qh_test::drawn_text_centre("remote builds.toml not found") ||
              qh_test::drawn_text_centre("Could not work out what needs fetching"));
  press_in_dialog("Dismiss");
  EXPECT_FALSE(dialog().is_open());
  EXPECT_TRUE(frames_until([&] { return app->state->background_tasks.empty(); }));
}

TEST_F(GameDataDownloadProgram, CheckForUpdatesAndValidateCacheReportInTheSettingsTab) {
  // The cache holds the build the installation lacks, fetched as the settings' own downloads are.
  auto& jobs = services->settings_tab->ports.cache_jobs;
  data::game_data_cache::GameDataDownloadRequest request;
  request.versions = {{14, 4, 0, kOtherBuild}};
  request.cache_folder = cache.path();
  request.runtime = app->state->runtime;
  request.refresh_cached = true;
  request.gui = app->state->gui_context;
  app->state->background_tasks.push_back(jobs.start_download(std::move(request)));
  ASSERT_TRUE(frames_until([&] { return app->state->background_tasks.empty(); }));
  ASSERT_TRUE(fs::is_regular_file(cache.path() / ("14.4.0_" + std::to_string(kOtherBuild)) / "metadata.toml"));

  run_cache_action("Check for Updates", [&] { return app->state->updates_check_running; });
  EXPECT_TRUE(has_toast("Game data is up to date")) << ::testing::PrintToString(toast_texts());
  {
    auto read = app->state->settings->read();
    EXPECT_TRUE(app->state->settings->value().settings.game_data_repo_commit.has_value());
  }
  run_cache_action("Validate Cache", [&] { return app->state->validation_running; });
  EXPECT_TRUE(has_toast("Game data cache is valid and matches the remote repository"))
      << ::testing::PrintToString(toast_texts());

  // One stored object loses its content: the validation finds the build and its repair fetches it again.
  fs::path victim;
  for (const auto& entry : fs::recursive_directory_iterator(cache.path() / "common")) {
    if (entry.is_regular_file()) {
      victim = entry.path();
      break;
    }
  }
  ASSERT_FALSE(victim.empty());
  std::ofstream(victim, std::ios::binary | std::ios::trunc) << "not the object";
  run_cache_action("Validate Cache", [&] { return app->state->validation_running; });
  EXPECT_TRUE(has_toast("1 cached build(s) are out of date or corrupt")) << ::testing::PrintToString(toast_texts());
  ASSERT_EQ(app->state->builds_failing_validation.size(), 1U);
  run_cache_action("Repair", [] { return false; });
  EXPECT_TRUE(app->state->builds_failing_validation.empty());
  run_cache_action("Validate Cache", [&] { return app->state->validation_running; });
  EXPECT_TRUE(has_toast("Game data cache is valid and matches the remote repository"))
      << ::testing::PrintToString(toast_texts());

  // A repository that cannot be reached ends the validation with its error; the button is free again.
  control("fault?prefix=/api&kind=500");
  run_cache_action("Validate Cache", [&] { return app->state->validation_running; });
  EXPECT_FALSE(app->state->validation_running);
  EXPECT_FALSE(has_toast("Game data cache is valid and matches the remote repository"));
}

}  // namespace
