// The game-data download in the whole program's real window, with the data repository served by
// repo_server.py: the dialog that a replay of the missing build opens, the download running and ended, the
// replay opened with the downloaded data, and the settings tab after Validate Cache. The PNGs are for a
// person to look at.
#include "../../support/program_window.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "krev_data_mgr/http.hpp"
#include "qh_test_http/python_server.hpp"
#include "quillhaven/app/main_dock/main_dock.hpp"
#include "quillhaven/data/game_data_cache/game_data_cache.hpp"
#include "quillhaven/state/palette/palette.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;
using K = state::task::BackgroundTaskKind;

class GameDataDownloadWindow : public qh_test::ProgramWindow {
 protected:
  void SetUp() override {
    krev_data_mgr::maintenance_finished().open();
    ProgramWindow::SetUp();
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

  // The running download's (done, total) objects, once it reported.
  std::optional<state::task::ProgressPair> download_progress() const {
    for (const auto& t : app->state->background_tasks) {
      if (const auto* d = std::get_if<K::DownloadingGameData>(&t.kind.value)) return d->last_progress;
    }
    return std::nullopt;
  }

  bool has_toast(const std::string& text) const {
    const auto toasts = app->state->toasts->copy();
    return std::ranges::any_of(toasts, [&](const state::tab_state::Toast& toast) { return toast.text == text; });
  }

  qh_test::PythonServer server{qh_test_paths::source_dir() / "tools/test-support/repo_server.py",
                               {"--root", (qh_test_paths::sample_dir() / "repos/data").string()}};
  krev_core::TempDir cache{"qh-download-window-cache"};
};

TEST_F(GameDataDownloadWindow, TheDialogDownloadsTheMissingBuildAndTheReplayOpens) {
  ASSERT_TRUE(until([&] { return game_data_loaded(); })) << "the game data was not loaded";
  const fs::path replay = install.path() / "elsewhere" / "20260406_190000_first_battle_Rook.krevreplay";
  fs::create_directories(replay.parent_path());
  fs::copy_file(qh_test_paths::sample_dir() / "fixtures" / "other_build" / replay.filename(), replay);

  app->handle_menu_action({state::palette::PaletteAction::OpenReplay{replay.string()}});
  ASSERT_TRUE(until([&] { return std::holds_alternative<app::download_dialog::DownloadPlan>(dialog().plan.value); }))
      << "the missing build's download was not offered and planned";
  ASSERT_EQ(dialog().rows.size(), 1U);
  EXPECT_EQ(dialog().rows[0].availability.kind, app::download_dialog::DownloadAvailability::Kind::Exact);
  save(draw(4), "quillhaven-download-dialog-before.png");

  // One object's answer is held back, so the running download is on screen; the Download button's action.
  control("fault?prefix=/raw/krev-data/krev-replay-data/main/common/&kind=stall&times=1");
  app::download_dialog::apply_action(services->download_dialog, app::download_dialog::DownloadDialogAction::Download,
                                     *app->state, services->loads, services->download_services);
  ASSERT_TRUE(until([&] {
    const auto progress = download_progress();
    return progress && progress->first + 1 == progress->second;
  })) << "the download did not get to its held object";
  save(draw(4), "quillhaven-download-dialog-during.png");
  control("release");

  ASSERT_TRUE(until([&] { return !download_progress() && has_toast("Downloaded game data for build 8124456"); }));
  save(draw(2), "quillhaven-download-dialog-after.png");

  ASSERT_TRUE(until([&] { return !app->state->replay_workspace.open_replays().empty(); }))
      << "the replay did not open with the downloaded data";
  ASSERT_TRUE(until([&] { return app->state->background_tasks.empty(); }));
  EXPECT_FALSE(dialog().is_open());
  save(draw(8), "quillhaven-download-replay-opened.png");

  // Validate Cache, as its button starts it, finds the downloaded build whole.
  app::main_dock::bring_to_front(app->dock, state::tabs::AppTab::of(state::tabs::AppTabKind::Settings));
  app->state->toasts->with([](std::vector<state::tab_state::Toast>& toasts) { toasts.clear(); });
  data::game_data_cache::validate_game_data(*app->state, services->settings_tab->ports.cache_jobs);
  ASSERT_TRUE(until([&] { return !app->state->validation_running && app->state->background_tasks.empty(); }));
  EXPECT_TRUE(has_toast("Game data cache is valid and matches the remote repository"));
  save(draw(4), "quillhaven-download-settings-validated.png");
}

}  // namespace
