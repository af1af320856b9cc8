// The Search tab's open and render requests carried out by the frame, on a copy of the sample
// installation with its game data loaded.
#include "quillhaven/ui/search/search_requests/search_requests.hpp"

#include "../../../support/sample_app.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/main_dock/main_dock.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <shared_mutex>
#include <thread>

namespace {

using namespace quillhaven;
using app::shell::App;
using Level = state::tab_state::Toast::Level;
namespace fs = std::filesystem;

// Sends requests through a real frame of the app and reads the outcome from toasts, workspaces,
// background tasks and the dock. Folder scans are recorded instead of run, so a test can see which
// folder a workspace was opened for.
class SearchRequests : public qh_test::SampleApp {
 protected:
  void SetUp() override {
    // The base has to run first, because the next statement already uses app.
    SampleApp::SetUp();
    app->menu_ports.start_directory_scan = [this](App&, state::task::WorkspaceId id, const fs::path& folder) {
      scans.emplace_back(id.value(), folder);
      return true;
    };
  }

  std::vector<std::pair<Level, std::string>> toasts() const {
    std::vector<std::pair<Level, std::string>> out;
    for (const auto& toast : app->state->toasts->copy()) out.emplace_back(toast.level, toast.text);
    return out;
  }
  // One frame with the request set, as a Search tab row would leave it.
  void request(const fs::path& path, bool render) {
    // The draw below takes the request up within one frame, so its effects can be checked as soon
    // as this method returns. The emptied optional shows that a later frame will not repeat it.
    app->state->search_open_request = state::tab_state::SearchOpenRequest{path, render};
    gui.frame([&] { app->draw(); });
    EXPECT_FALSE(app->state->search_open_request) << "a request is carried out once";
  }
  static fs::path path_of(const task::replay_parser::SharedReplay& replay) {
    // The path is copied into the return value before the lock is released. A replay without a
    // path gives an empty one.
    std::shared_lock lock(replay->lock);
    return replay->path.value_or(fs::path());
  }
  std::size_t search_loads() const {
    std::size_t count = 0;
    for (const auto& task : app->state->background_tasks) {
      count += std::holds_alternative<state::task::BackgroundTaskKind::LoadingReplay>(task.kind.value) ? 1 : 0;
    }
    return count;
  }

  std::vector<std::pair<std::uint64_t, fs::path>> scans;
};

TEST_F(SearchRequests, OpensAReplayOfTheReplaysFolderInTheMainWorkspace) {
  ASSERT_TRUE(app->state->replay_workspace.directory) << "the replays folder is watched";
  // Search is put in front first, so the later check on the replay tab proves that the request
  // switched tabs.
  app::main_dock::bring_to_front(app->dock, state::tabs::AppTab::of(state::tabs::AppTabKind::Search));
  request(inside, false);
  const auto shown = app->state->replay_workspace.open_replays();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(path_of(shown[0]), inside);
  EXPECT_TRUE(scans.empty());
  EXPECT_EQ(search_loads(), 1u) << "the full load runs in the background";
  EXPECT_TRUE(app::main_dock::is_in_front(app->dock, state::tabs::AppTab::replay_parser(0)));
  EXPECT_TRUE(toasts().empty());
}

TEST_F(SearchRequests, OpensAWorkspaceForAFolderNoneCoversAndReusesAnOpenReplay) {
  const fs::path found = install.path() / "found";
  fs::create_directories(found);
  const fs::path copy = found / inside.filename();
  fs::copy_file(inside, copy);
  request(copy, false);
  ASSERT_EQ(scans.size(), 1u);
  const state::task::WorkspaceId id{scans[0].first};
  // Id 0 belongs to the main workspace, so a new workspace must get another one.
  EXPECT_NE(id.value(), 0u);
  EXPECT_EQ(scans[0].second, found);
  EXPECT_EQ(
      toasts(),
      (std::vector<std::pair<Level, std::string>>{{Level::Info, "Opened " + found.string() + " to hold this replay"}}));
  ASSERT_EQ(app->state->workspaces.at(id).open_replays().size(), 1u);
  EXPECT_TRUE(app::main_dock::is_in_front(app->dock, state::tabs::AppTab::replay_parser(id.value())));

  // The second request finds the workspace and its open replay, so the file is not read again.
  clear_toasts();
  // With the file gone, a second read would fail and leave a toast, so the empty toast list below
  // shows that the open replay was reused. It is then listed twice, and both entries are the same
  // replay.
  fs::remove(copy);
  request(copy, false);
  EXPECT_EQ(scans.size(), 1u);
  const auto shown = app->state->workspaces.at(id).open_replays();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(SearchRequests, FailedOpensEndWithTheirToast) {
  const struct {
    fs::path path;
    std::string toast;
  } cases[] = {{"lonely.krevreplay", "Cannot tell which directory this replay belongs to"},
               {inside.parent_path() / "deleted.krevreplay", "Failed to load replay"}};
  // The bare file name has an empty parent path, so no folder can be taken from it; the other path
  // has a folder but no file. Neither may leave an open replay or a background load behind.
  for (const auto& c : cases) {
    clear_toasts();
    request(c.path, false);
    EXPECT_EQ(toasts(), (std::vector<std::pair<Level, std::string>>{{Level::Error, c.toast}})) << c.path;
  }
  EXPECT_TRUE(app->state->replay_workspace.open_replays().empty());
  EXPECT_EQ(search_loads(), 0u);
}

TEST_F(SearchRequests, TheProgramRendersAFoundReplayInARendererWindow) {
  request(inside, true);
  EXPECT_TRUE(toasts().empty());
  const auto windows = services->session->renderer_windows->copy();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(windows[0]->source) << "a window that plays the replay and can export it";
  // Clears the open flag so that the window is not left marked as open when the test ends.
  windows[0]->open->store(false);
}

TEST_F(SearchRequests, RenderRequestsGoToTheExportPort) {
  std::vector<std::pair<fs::path, std::optional<state::task::WorkspaceId>>> exports;
  bool starts = true;
  // The lambda holds starts by reference, so setting it to false further down changes the port's
  // answer without installing it again. True from the port stays silent, and false ends in the
  // error toast.
  ui::search::search_requests::install_search_requests(
      *app, {[&](const fs::path& path, std::optional<state::task::WorkspaceId> workspace) {
        exports.emplace_back(path, workspace);
        return starts;
      }});
  request(inside, true);
  ASSERT_EQ(exports.size(), 1u);
  // The file lies in the replays folder, so the port is given the main workspace, id 0.
  EXPECT_EQ(exports[0].second, state::task::WorkspaceId{0});
  EXPECT_TRUE(toasts().empty());

  starts = false;
  request(inside, true);
  EXPECT_EQ(toasts(), (std::vector<std::pair<Level, std::string>>{{Level::Error, "Failed to load replay"}}));

  clear_toasts();
  // The port would still answer false here, yet the toast is the warning about the missing file:
  // the file is checked before the port is called, and the count stays at 2.
  request(inside.parent_path() / "deleted.krevreplay", true);
  EXPECT_EQ(exports.size(), 2u) << "nothing is started for a missing file";
  EXPECT_EQ(toasts(), (std::vector<std::pair<Level, std::string>>{{Level::Warning, "Replay file no longer exists"}}));

  // Without the export in this build the request says so.
  ui::search::search_requests::install_search_requests(*app);
  clear_toasts();
  request(inside, true);
  // Installing without a port replaced the earlier one, so the request ends in this warning
  // although the file exists.
  EXPECT_EQ(toasts(), (std::vector<std::pair<Level, std::string>>{
                          {Level::Warning, "This feature is not available in this build yet."}}));
  // None of the render requests, started or not, leaves a replay open in the main workspace.
  EXPECT_TRUE(app->state->replay_workspace.open_replays().empty());
}

}  // namespace
