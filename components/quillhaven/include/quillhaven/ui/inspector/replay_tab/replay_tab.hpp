#pragma once
// One replay inspector tab of the main dock: the toolbar row, the listing panel with its rail, the
// workspace's own dock of opened replays (each tab's title and body), the per-frame upkeep of the workspace
// (row summaries, changed files, a merged recording's re-parse) and the chat, timeline and controls windows
// of the focused replay.

#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/replay/timeline_view/file_port.hpp"
#include "quillhaven/state/listing/workspace_tabs.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven/ui/inspector/panels/controls_view.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}

namespace quillhaven::ui::inspector::replay_tab {

using state::listing::WorkspaceTab;
using state::task::WorkspaceId;
using KeyCommandScheme = panels::KeyCommandScheme;

inline constexpr std::size_t kMaxToolbarBoards = 4;
inline constexpr float kDefaultListingWidth = 250.0F;
inline constexpr float kMinListingWidth = 100.0F;
inline constexpr float kRailWidth = 20.0F;

// What the toolbar reaches of collaboration. An empty function shows its control as not available.
struct CollabPort {
  // A hosted session that starts or runs, or a joined session.
  std::function<bool()> session_highlighted;
  // The body of the session popup.
  std::function<void(state::tab_state::TabState&)> session_window;
  // Boards open now, read under the board list's lock.
  std::function<std::size_t()> board_count;
  // Makes a board (joined to the session when there is one) and appends it to the board list.
  std::function<void(state::tab_state::TabState&)> open_board;
};

// The neighbours a replay inspector tab reaches. Empty ones leave their feature out.
struct ReplayTabPorts {
  // Files: open (the toolbar) and save (chat and timeline exports).
  replay::timeline_view::AskFile ask_file;
  // "load-replay" for a file picked by hand.
  std::function<state::task::BackgroundTask(data::game_data::LoadedGameData, const std::filesystem::path&)>
      spawn_load_replay;
  // Parses an open replay again after another recording was merged into it.
  std::function<state::task::BackgroundTask(const data::game_data::LoadedGameData&, task::replay_parser::SharedReplay)>
      reparse;
  // "load-row-summaries" for the workspace's index source at this index generation; none when the index
  // cannot be read in this build.
  std::function<std::optional<state::task::BackgroundTask>(WorkspaceId, state::task::SourceId,
                                                           std::uint64_t generation)>
      start_row_summaries;
  // The replay index generation now.
  std::function<std::uint64_t()> index_generation;
  // Sends a replay file to be parsed again with its listing flag byte; false when the receiver is gone.
  std::function<bool(const std::filesystem::path&, std::uint8_t flag)> requeue_file;
  // A file's modification time in whole seconds since 1970; none when it cannot be read.
  std::function<std::optional<std::int64_t>(const std::filesystem::path&)> file_mtime;
  // The listing view of the workspace, drawn inside the listing panel.
  std::function<void(state::tab_state::TabState&, WorkspaceId)> listing_view;
  // The widest row of the listing (both lines, unwrapped, in the current font); 0 for an empty listing.
  std::function<float(state::tab_state::TabState&, WorkspaceId)> widest_listing_row;
  // The battle view of an opened replay, called with its write lock held.
  std::function<void(WorkspaceTab&, task::replay_parser::Replay&, const dovuzeruro::game_params::GameMetadataProvider&)>
      details_view;
  // The game's key bindings of the loaded builds.
  std::function<std::optional<KeyCommandScheme>(const std::vector<data::game_data::SharedBuildData>&)>
      load_command_scheme;
  CollabPort collab;
};

// What the replay inspector tabs keep between frames beside the working state.
struct ReplayTabState {
  bool controls_window_open = false;
  std::optional<KeyCommandScheme> key_command_scheme;
  // The listing panels' remembered widths, and the widths they are shown at while they slide, by panel id.
  std::map<state::ui_memory::GuiId, float> listing_widths;
  std::map<state::ui_memory::GuiId, float> shown_widths;
  // The GUI frame whose windows were drawn: several visible inspector tabs draw them once.
  int windows_frame = -1;
};

// The file-system modification time, whole seconds since 1970; none when it cannot be read.
std::optional<std::int64_t> file_mtime_seconds(const std::filesystem::path& path);

// The ports this build has: the real loads, index and key-scheme readers. The listing, details view, file
// questions, requeue and collaboration stay for the program to fill.
ReplayTabPorts default_ports(const state::tab_state::TabState& state);

// The listing panel's width fitted to its widest row: that width plus 44, at least 200.
[[nodiscard]] float fitted_listing_width(float widest_row);
// The wider line of the widest row of the workspace's listing, in the current font; 0 without game data.
[[nodiscard]] float widest_listing_row(state::tab_state::TabState& state, WorkspaceId id);

// The Discord auto post check box's label in the current language: an envelope (U+2709) leads it where the
// game's emoji, beyond U+FFFF, would draw as a missing glyph.
[[nodiscard]] std::string discord_auto_post_label();

// The toolbar row: open a replay by hand, autoload, the Discord auto post, grouping, column filters, the
// session popup and a tactics board.
void replay_tab_toolbar(state::tab_state::TabState& state, const ReplayTabPorts& ports);
// Its controls on their own.
void open_replay_button(state::tab_state::TabState& state, const ReplayTabPorts& ports);
void grouping_combo(state::tab_state::TabState& state);
void column_filters_combo(state::tab_state::TabState& state);
void session_button(state::tab_state::TabState& state, const CollabPort& collab);
void tactics_board_button(state::tab_state::TabState& state, const CollabPort& collab);

// The rail beside the listing panel; flips `expanded` on a click. `rail_id` is the rail's ImGui id.
void draw_listing_rail(bool& expanded, unsigned int rail_id);

// One workspace: toolbar, listing panel, rail and the workspace's dock.
void show_workspace_layout(state::tab_state::TabState& state, ReplayTabState& tabs, const ReplayTabPorts& ports,
                           WorkspaceId id);
// The dock of one workspace in the rest of the area, or the empty-state text.
void show_workspace_dock(state::tab_state::TabState& state, const ReplayTabPorts& ports, WorkspaceId id);

// The workspace tab's title: "<ship> - <map>", "Loading..." before game data is loaded, and while a parse
// holds the replay.
std::string replay_tab_title(const state::tab_state::TabState& state, const WorkspaceTab& tab);
// The workspace tab's body: the battle view of its replay. Never waits for a replay that a parse holds.
void replay_tab_body(const state::tab_state::TabState& state, const ReplayTabPorts& ports, WorkspaceTab& tab);

// One replay inspector tab of the main dock, once per frame.
void build_replay_parser_tab(state::tab_state::TabState& state, ReplayTabState& tabs,
                             state::ui_memory::UiMemory& memory, const ReplayTabPorts& ports, WorkspaceId ws_id);

// The upkeep steps of `build_replay_parser_tab`, each on its own.
// Takes "alt_perspective_pending" and merges the recording into its replay, then starts its re-parse.
void apply_alt_perspective(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
                           const ReplayTabPorts& ports);
// Starts the row summaries of the workspace when the index generation moved and none are in flight.
void request_row_summaries(state::tab_state::TabState& state, const ReplayTabPorts& ports, WorkspaceId id);
// Takes the workspace's `listing_changed` flag and sends the files that changed since they were indexed.
void requeue_changed_files(state::tab_state::TabState& state, const ReplayTabPorts& ports, WorkspaceId id);
// Takes "open_replay_controls_window" and reads the key scheme when it is needed and game data is there.
void take_controls_request(state::tab_state::TabState& state, ReplayTabState& tabs, state::ui_memory::UiMemory& memory,
                           const ReplayTabPorts& ports);

}  // namespace quillhaven::ui::inspector::replay_tab
