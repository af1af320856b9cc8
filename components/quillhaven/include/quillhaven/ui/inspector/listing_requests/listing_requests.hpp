#pragma once
// What a workspace's replay listing carries out after its rows were drawn: replays to open in the
// workspace's dock (double click, "Open in New Tab") and replays to render to video, one at a time or as
// a batch into a folder or onto the clipboard. The menus leave these requests in the GUI memory under the
// workspace's id; each is taken once. GUI thread only.

#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/state/listing/batch_inputs.hpp"
#include "quillhaven/state/listing/listing_cache.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/state/task/ids.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::state::tab_state {
class TabState;
}
namespace quillhaven::state::ui_memory {
class UiMemory;
}
namespace quillhaven::task::replay_parser {
class Replay;
}
namespace quillhaven::state::replay_workspace {
struct ReplayWorkspace;
}

namespace quillhaven::ui::inspector::listing_requests {

// A replay to open: its file and the flag byte of its listing entry, carried along unread.
using OpenRequest = state::listing::ReplayKey;
using SharedReplay = std::shared_ptr<task::replay_parser::Replay>;
// The replays of a batch render (each once) with the game data they are rendered with.
using BatchRequest = state::listing::BatchRenderInput<data::game_data::LoadedGameData>;

// The shown text of the batch warnings: a fixed English text.
inline constexpr std::string_view kNoRenderableReplays = "No renderable replays in selection";
inline constexpr std::string_view kOutputFolderTitle = "Select output folder for rendered videos";

struct ListingRequestPorts {
  // Reads the replay file and binds it to the loaded game data; the error is its display text.
  // Default: the working state's replay load, which fails with "game data is not loaded" without any.
  std::function<std::expected<SharedReplay, std::string>(state::tab_state::TabState&, const std::filesystem::path&)>
      load_replay;
  // Starts the background parse of an opened replay. Default: "load-replay" with the snapshot.
  std::function<state::task::BackgroundTask(const data::game_data::LoadedGameData&, SharedReplay)> parse_in_background;
  // Opens the replay in a new tab of the workspace's dock, or in the dock's focused tab (a new one when
  // no tab is focused). Default: the workspace's list of open replays.
  std::function<void(state::replay_workspace::ReplayWorkspace&, SharedReplay, const OpenRequest&)> open_in_new_tab;
  std::function<void(state::replay_workspace::ReplayWorkspace&, SharedReplay, const OpenRequest&)> open_in_focused_tab;

  // Opens a renderer window that exports the replay; with `with_perspectives` the other recordings of the
  // battle open in that workspace come along. None: rendering is not part of this build.
  std::function<void(const std::filesystem::path&, bool with_perspectives, state::task::WorkspaceId)>
      start_replay_video_export;
  // Asks the user for a folder; `chosen` runs on the frame that answers, and never on a cancel.
  std::function<void(std::string title, std::function<void(const std::filesystem::path&)> chosen)> pick_folder;
  // Start the batch exports; none when they could not start.
  std::function<std::optional<state::task::BackgroundTask>(state::tab_state::TabState&, BatchRequest,
                                                           const std::filesystem::path&)>
      spawn_batch_video_export;
  std::function<std::optional<state::task::BackgroundTask>(state::tab_state::TabState&, BatchRequest)>
      spawn_batch_video_clipboard;
  // Tells the user that a feature is not part of this build.
  std::function<void(std::string_view feature)> not_available;
};

// The ports with their defaults filled in where one exists.
[[nodiscard]] ListingRequestPorts with_defaults(ListingRequestPorts ports);

// Carries out this frame's open requests of workspace `ws_id`: "Open in New Tab" from the menus replaces
// `new_tab`; a new-tab request wins over a focused-tab request of the same frame. A replay already open
// in the workspace is opened again as the same shared replay; otherwise it is read from its file. Then
// its background parse starts when game data is loaded.
void handle_replay_action(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
                          state::task::WorkspaceId ws_id, std::optional<OpenRequest> focused_tab,
                          std::optional<OpenRequest> new_tab, const ListingRequestPorts& ports);

// "Render Replay" of one replay: a renderer window with the other recordings open in the workspace.
void take_render_request(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
                         state::task::WorkspaceId ws_id, const ListingRequestPorts& ports);

// Batch renders: into a folder the user picks (the clipboard request then waits for the next frame),
// otherwise onto the clipboard. A cancelled picker drops the request.
void start_batch_render(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
                        state::task::WorkspaceId ws_id, const ListingRequestPorts& ports);

// All of the above in the listing's order: renders, then opens; `open_request` is the row the user
// double-clicked or activated, opened in the focused tab.
void after_listing(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
                   state::task::WorkspaceId ws_id, std::optional<OpenRequest> open_request,
                   const ListingRequestPorts& ports);

}  // namespace quillhaven::ui::inspector::listing_requests
