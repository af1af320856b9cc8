/*
 * Carries out the pending request that the search leaves in the shared state, either opening a
 * replay in a workspace tab or starting its export to video. install_search_requests stores the
 * callback in the app, and each call takes at most one request. Opening finds the workspace,
 * reuses or loads the replay, adds its tab and then brings the workspace's tab to the front.
 * Failures end in a toast or a not-available report, and the request is not retried.
 */
#include "quillhaven/ui/search/search_requests/search_requests.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven/task/game_folder/game_folder.hpp"
#include "quillhaven/task/replay_parser/load_replay.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <spdlog/spdlog.h>

#include <mutex>
#include <shared_mutex>

namespace quillhaven::ui::search::search_requests {
namespace {
namespace fs = std::filesystem;
using state::tab_state::Toast;

void add_toast(state::tab_state::TabState& state, Toast::Level level, std::string text) {
  state.toasts->with([&](std::vector<Toast>& toasts) { toasts.push_back(Toast::make(level, std::move(text))); });
}

// For logs and toasts. The conversion can lose characters, so the result must not be used to reach
// the file.
std::string shown(const fs::path& path) { return krev_core::utf8_lossy(path.native()); }

void render_request(app::shell::App& app, const fs::path& path, const SearchRequestPorts& ports) {
  state::tab_state::TabState& state = *app.state;
  std::error_code error;
  // The error_code form does not throw. A path that cannot be queried and a file that is gone both
  // lead to the same warning.
  const auto status = fs::status(path, error);
  if (error || !fs::exists(status)) {
    add_toast(state, Toast::Level::Warning, std::string(quillhaven_i18n::text("ui.search.open_missing")));
    return;
  }
  if (!ports.start_replay_video_export) return app.report_not_available("rendering a replay to video");
  if (!ports.start_replay_video_export(path, state::workspaces::workspace_containing(state, path))) {
    add_toast(state, Toast::Level::Error, std::string(quillhaven_i18n::text("ui.messages.replay_load_failed")));
  }
}

// A replay of the workspace that already shows this file, so it is not read again.
task::replay_parser::SharedReplay already_open(const state::replay_workspace::ReplayWorkspace& workspace,
                                               const fs::path& path) {
  // Each replay's shared lock is held just while its path is compared. The comparison is on the
  // path as written, so another spelling of the same file does not match and the file is loaded
  // again.
  for (const auto& replay : workspace.open_replays()) {
    if (!replay) continue;
    std::shared_lock lock(replay->lock);
    if (replay->path == path) return replay;
  }
  return nullptr;
}

void open_request(app::shell::App& app, const fs::path& path) {
  state::tab_state::TabState& state = *app.state;
  auto log = krev_core::logging::get("quillhaven::app");
  const auto found = state::workspaces::workspace_for_replay_file(state, path);
  if (!found) {
    log->warn("cannot open {}: it names no directory", shown(path));
    add_toast(state, Toast::Level::Error, std::string(quillhaven_i18n::text("ui.search.open_no_directory")));
    return;
  }
  const state::task::WorkspaceId id = found->id;
  // A folder in the result means its listing has to be read too; without one, the code goes
  // straight to the replay.
  if (found->folder) {
    if (app.menu_ports.start_directory_scan) {
      app.menu_ports.start_directory_scan(app, id, *found->folder);
    } else {
      app.report_not_available("reading a replay folder");
    }
    add_toast(state, Toast::Level::Info,
              quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.search.opened_directory"),
                                                 {{"dir", shown(*found->folder)}}));
  }

  task::replay_parser::SharedReplay replay;
  if (const auto* workspace = state::workspaces::find_workspace(state, id)) replay = already_open(*workspace, path);
  // A failed load returns before any tab is added or focused.
  if (!replay) {
    auto loaded = task::game_folder::load_replay(state, path);
    if (!loaded) {
      log->warn("could not open replay {}: {}", shown(path), loaded.error().to_string());
      add_toast(state, Toast::Level::Error, std::string(quillhaven_i18n::text("ui.messages.replay_load_failed")));
      return;
    }
    replay = std::move(*loaded);
  }
  // Looked up again by id, because the earlier pointer is limited to its own if statement and
  // loading has run with the state since then.
  auto* workspace = state::workspaces::find_workspace(state, id);
  if (workspace == nullptr) return;
  workspace->open_replay_tab(replay);
  // Without loaded game data the tab still opens, but no background load starts for the replay.
  if (auto snapshot = data::game_data::loaded_game_data(state)) {
    state.background_tasks.push_back(
        task::replay_parser::load_replay_in_background(*snapshot, replay, state::task::ReplayLoadSource::SearchOpen));
  }
  app.focus_or_open_tab(state::tabs::AppTab::replay_parser(id.value()));
}

}  // namespace

void run_search_requests(app::shell::App& app, const SearchRequestPorts& ports) {
  auto request = std::move(app.state->search_open_request);
  // The slot is cleared before the work starts, so a request whose handler returns early is not
  // repeated on the next call.
  app.state->search_open_request.reset();
  if (!request) return;
  if (request->render) {
    render_request(app, request->path, ports);
  } else {
    open_request(app, request->path);
  }
}

// The ports move into the callback and live as long as it does. The app arrives as an argument and
// is not captured.
void install_search_requests(app::shell::App& app, SearchRequestPorts ports) {
  app.ui_parts.search_requests = [ports = std::move(ports)](app::shell::App& a) { run_search_requests(a, ports); };
}

}  // namespace quillhaven::ui::search::search_requests
