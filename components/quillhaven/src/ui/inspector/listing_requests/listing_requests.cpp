/*
 * Carries out what the listing was asked for: opening a replay in a tab, rendering one to video,
 * or rendering several to files or to the clipboard. after_listing runs these in turn once per
 * call. Menu requests wait in UiMemory under ids made from the workspace id and are taken out when
 * read, so one is acted on once. The work itself goes through ListingRequestPorts, and tasks that
 * result are queued in the state's background_tasks.
 */
#include "quillhaven/ui/inspector/listing_requests/listing_requests.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/state/replay_workspace/replay_workspace.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven/task/game_folder/game_folder.hpp"
#include "quillhaven/task/replay_parser/load_replay.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <shared_mutex>
#include <utility>

namespace quillhaven::ui::inspector::listing_requests {

namespace {

namespace fs = std::filesystem;
namespace keys = state::ui_memory::keys;
using state::tab_state::Toast;

void add_toast(state::tab_state::TabState& state, Toast::Level level, std::string text) {
  state.toasts->with([&](std::vector<Toast>& toasts) { toasts.push_back(Toast::make(level, std::move(text))); });
}

// For log text only: the conversion may replace bytes that are not valid text, so the result must
// not be used as a path again.
std::string shown(const fs::path& path) { return krev_core::utf8_lossy(path.native()); }

// The replay that a tab of the workspace shows for `path`, the first in tab order.
SharedReplay open_in_workspace(const state::replay_workspace::ReplayWorkspace& workspace, const fs::path& path) {
  for (const auto& replay : workspace.open_replays()) {
    if (!replay) continue;
    // Waits for the lock, where the drawing code skips a locked replay: a match missed here would
    // load the same file a second time.
    std::shared_lock lock(replay->lock);
    if (replay->path == path) return replay;
  }
  return nullptr;
}

std::vector<OpenRequest> as_requests(const state::ui_memory::ReplayPathList& paths) {
  std::vector<OpenRequest> requests;
  requests.reserve(paths.size());
  for (const auto& path : paths) requests.emplace_back(path, 0);
  return requests;
}

// Empty both for an empty list and when nothing in it can be rendered; callers answer either with
// the same warning. The game data used is that of the moment of the call.
std::optional<BatchRequest> batch_request(state::tab_state::TabState& state,
                                          const state::ui_memory::ReplayPathList& paths) {
  if (paths.empty()) return std::nullopt;
  return state::listing::batch_render_input(as_requests(paths), data::game_data::loaded_game_data(state));
}

void append(state::tab_state::TabState& state, std::optional<state::task::BackgroundTask> task) {
  if (task) state.background_tasks.push_back(std::move(*task));
}

void not_available(const ListingRequestPorts& ports, std::string_view feature) {
  // This port is optional too; without it the call does nothing.
  if (ports.not_available) ports.not_available(feature);
}

}  // namespace

// Fills only the load, parse and tab ports that are unset, so a caller can replace one and keep
// the rest. The export, folder and not_available ports stay as given, which is why the functions
// below test them before use.
ListingRequestPorts with_defaults(ListingRequestPorts ports) {
  if (!ports.load_replay) {
    ports.load_replay = [](state::tab_state::TabState& state,
                           const fs::path& path) -> std::expected<SharedReplay, std::string> {
      auto loaded = task::game_folder::load_replay(state, path);
      if (!loaded) return std::unexpected(loaded.error().to_string());
      return std::move(*loaded);
    };
  }
  if (!ports.parse_in_background) {
    ports.parse_in_background = [](const data::game_data::LoadedGameData& snapshot, SharedReplay replay) {
      return task::replay_parser::load_replay_in_background(snapshot, std::move(replay),
                                                            state::task::ReplayLoadSource::FileListing);
    };
  }
  if (!ports.open_in_new_tab) {
    ports.open_in_new_tab = [](state::replay_workspace::ReplayWorkspace& workspace, SharedReplay replay,
                               const OpenRequest& request) { workspace.open_replay_tab(std::move(replay), request); };
  }
  if (!ports.open_in_focused_tab) {
    ports.open_in_focused_tab = [](state::replay_workspace::ReplayWorkspace& workspace, SharedReplay replay,
                                   const OpenRequest& request) {
      workspace.open_in_focused_tab(std::move(replay), request);
    };
  }
  return ports;
}

// Opens at most one replay per call. A path waiting in memory replaces new_tab, and a new tab
// request wins over focused_tab, which is then dropped.
void handle_replay_action(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
                          state::task::WorkspaceId ws_id, std::optional<OpenRequest> focused_tab,
                          std::optional<OpenRequest> new_tab, const ListingRequestPorts& ports) {
  if (auto path = memory.take<fs::path>(state::ui_memory::gui_id(ws_id.value(), keys::OPEN_REPLAY_NEW_TAB))) {
    new_tab = OpenRequest{std::move(*path), 0};
  }
  // Also picks the port further down, after the request itself has been moved.
  const bool in_new_tab = new_tab.has_value();
  std::optional<OpenRequest> request = in_new_tab ? std::move(new_tab) : std::move(focused_tab);
  if (!request) return;
  const fs::path& path = request->first;

  SharedReplay replay;
  if (const auto* workspace = state::workspaces::find_workspace(state, ws_id))
    replay = open_in_workspace(*workspace, path);
  if (!replay) {
    // A missing loader is turned into an ordinary load error, so it ends in the same log line and
    // toast. A loader that succeeds with a null replay is treated as failed as well.
    auto loaded = ports.load_replay ? ports.load_replay(state, path)
                                    : std::expected<SharedReplay, std::string>(std::unexpected("no replay loader"));
    if (!loaded || !*loaded) {
      const std::string error = loaded ? std::string("no replay") : loaded.error();
      krev_core::logging::get("quillhaven::app")->warn("could not open replay {}: {}", shown(path), error);
      add_toast(state, Toast::Level::Error, std::string(quillhaven_i18n::text("ui.messages.replay_load_failed")));
      return;
    }
    replay = std::move(*loaded);
  }

  // Looked up afresh because the loader was given the state to change, so a pointer from before
  // the load may no longer hold.
  auto* workspace = state::workspaces::find_workspace(state, ws_id);
  if (workspace == nullptr) return;
  const auto& open = in_new_tab ? ports.open_in_new_tab : ports.open_in_focused_tab;
  if (!open) return;
  // The replay is passed on as a shared copy, since the parse below still needs it.
  open(*workspace, replay, *request);

  if (!ports.parse_in_background) return;
  // Also done for a replay that was already open. Without loaded game data the tab still opens,
  // but no parse is queued.
  if (auto snapshot = data::game_data::loaded_game_data(state)) {
    state.background_tasks.push_back(ports.parse_in_background(*snapshot, std::move(replay)));
  }
}

void take_render_request(state::tab_state::TabState&, state::ui_memory::UiMemory& memory,
                         state::task::WorkspaceId ws_id, const ListingRequestPorts& ports) {
  // Taken before the port is tested, so a request that cannot be served is reported once and not
  // on every frame.
  auto path = memory.take<fs::path>(state::ui_memory::gui_id(ws_id.value(), keys::CONTEXT_MENU_RENDER_REPLAY));
  if (!path) return;
  if (!ports.start_replay_video_export) return not_available(ports, "rendering a replay to video");
  ports.start_replay_video_export(*path, true, ws_id);
}

void start_batch_render(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
                        state::task::WorkspaceId ws_id, const ListingRequestPorts& ports) {
  // Files go first. If such a request is found the function returns, and a clipboard request stays
  // in memory for a later call.
  if (auto paths = memory.take<state::ui_memory::ReplayPathList>(
          state::ui_memory::gui_id(ws_id.value(), keys::BATCH_RENDER_REPLAYS))) {
    if (!ports.pick_folder || !ports.spawn_batch_video_export) {
      return not_available(ports, "rendering replays to video files");
    }
    // The answer comes on a later frame; the request travels with it, so it is acted on once.
    ports.pick_folder(std::string(kOutputFolderTitle), [state = &state, spawn = ports.spawn_batch_video_export,
                                                        paths = std::move(*paths)](const fs::path& folder) {
      // Runs once a folder is chosen. The state is held by address and must outlive the picker;
      // spawn and the paths are the callback's own, as ports may be gone by then.
      auto request = batch_request(*state, paths);
      if (!request) {
        return add_toast(*state, Toast::Level::Warning, std::string(kNoRenderableReplays));
      }
      append(*state, spawn(*state, std::move(*request), folder));
    });
    return;
  }
  auto paths = memory.take<state::ui_memory::ReplayPathList>(
      state::ui_memory::gui_id(ws_id.value(), keys::BATCH_RENDER_CLIPBOARD));
  if (!paths) return;
  if (!ports.spawn_batch_video_clipboard) return not_available(ports, "rendering replays to the clipboard");
  auto request = batch_request(state, *paths);
  if (!request) return add_toast(state, Toast::Level::Warning, std::string(kNoRenderableReplays));
  append(state, ports.spawn_batch_video_clipboard(state, std::move(*request)));
}

// Meant to follow the drawing of the list. The open request comes last and goes to the focused
// tab, unless memory holds a path for a new tab.
void after_listing(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
                   state::task::WorkspaceId ws_id, std::optional<OpenRequest> open_request,
                   const ListingRequestPorts& ports) {
  take_render_request(state, memory, ws_id, ports);
  start_batch_render(state, memory, ws_id, ports);
  handle_replay_action(state, memory, ws_id, std::move(open_request), std::nullopt, ports);
}

}  // namespace quillhaven::ui::inspector::listing_requests
