#pragma once
// The game folder as the working state follows it: loading its game data, checking it, forgetting what
// belonged to the previous folder, watching its replays folder, the battle in progress, and the folder's
// events in the frame.

#include "krev_replays/replay_meta.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/state/tab_state/replay_folder.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillhaven::task::game_folder {

using state::tab_state::FsNotification;
using state::tab_state::FsWatcher;
using state::tab_state::ParserMessage;
using ReplayParserCommand = ParserMessage;  // the settings tab's name for what it sends the parser
using state::tab_state::ReplayFolderEvent;

// Creates a platform watcher that hands every notification to the handler, on its own thread.
using FsWatcherFactory =
    std::function<std::expected<std::unique_ptr<FsWatcher>, std::string>(std::function<void(FsNotification)> handler)>;
// The inotify watcher of the host.
FsWatcherFactory inotify_watcher_factory();

// What the "background-replay-parser" thread starts with, beside its channel.
struct BackgroundParserInput {
  explicit BackgroundParserInput(data::game_data::GameDataRegistry registry) : krev_data(std::move(registry)) {}

  data::game_data::GameDataRegistry krev_data;
  std::shared_ptr<quillhaven_config::settings::SettingsHandle> settings;
  bool auto_export_data = false;
  std::string auto_export_path;
  quillhaven_config::settings::ReplayExportFormat auto_export_format{};
  bool debug_mode = false;
  std::shared_ptr<quillhaven_viewmodel::player_tracker::SharedPlayerTracker> player_tracker;
  util::threads::Shared<state::tab_state::SentStore> sent_replays;
  std::shared_ptr<state::tab_state::HullforgeClient> hullforge_client;
  std::shared_ptr<twitch::TwitchClient> twitch_client;
  std::shared_ptr<state::tab_state::PersonalRatingData> personal_rating_data;
  std::shared_ptr<std::mutex> parser_lock;
  std::shared_ptr<krev_replay_insights::cap_layout::SharedCapLayoutDb> shared_replay_map;
  std::optional<quillhaven_config::db::DbPool> db_pool;
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime;
  util::ui_channel::GuiHandle gui_context;
  // The watched replays folder, and the watcher's queue, which tells the user when the parser stops.
  std::optional<std::filesystem::path> replays_dir;
  util::ui_channel::QueueHandle<ReplayFolderEvent> folder_events;
};

// The services of other parts of the program that the game folder handling reaches. An empty one is a
// part that is not there yet: its step is skipped.
struct FolderServices {
  // The replay workspaces: reset all (the default one first, then by id); set the default one's folder;
  // the replays open with a path (at most one per workspace, the default one first, then by id); drop a
  // path from the default one's listing, advancing its generation.
  std::function<void()> reset_workspaces;
  std::function<void(const std::filesystem::path&)> set_default_workspace_folder;
  std::function<std::vector<replay_parser::SharedReplay>(const std::filesystem::path&)> open_replays_with_path;
  std::function<void(const std::filesystem::path&)> remove_from_default_listing;
  // A fresh resource unpacker; closing the plain-text viewers and renderer windows.
  std::function<void()> reset_unpacker;
  std::function<void()> close_game_data_windows;
  // Removes every game of the session statistics and every chart configuration, under the records' own
  // write access.
  std::function<void()> clear_session_stats;
  // Records a running match's players.
  std::function<void(quillhaven_viewmodel::player_tracker::PlayerTracker&, const krev_replays::ReplayMeta&)>
      record_live_arena;
  // The body of "background-replay-parser".
  std::function<void(state::tab_state::ParserReceiver, BackgroundParserInput)> background_replay_parser;
  // The game-files load of "load-game-data".
  std::function<state::task::BackgroundTaskOutcome(const data::game_data::GameFilesRequest&)> load_game_files =
      data::game_data::load_krev_files;
  // What that load reaches of the replay listing and the game-data store.
  data::game_data::GameFilesServices game_files;
  FsWatcherFactory create_watcher = inotify_watcher_factory();
};

// Starts "load-game-data" for `game_dir`; the caller appends the task.
state::task::BackgroundTask start_game_data_load(const state::tab_state::TabState& state,
                                                 const std::filesystem::path& game_dir, const FolderServices& services);

// Recomputes game_dir_invalid: false for an empty krev_dir, true for a folder that cannot be read or that
// holds none of "Brinmoor.exe", "bin" and "replays".
void game_dir_is_valid(state::tab_state::TabState& state);

// Drops everything tied to the previous game folder.
void reset_for_game_dir_change(state::tab_state::TabState& state, const FolderServices& services);

// Reads a replay and binds it to its game data on the calling thread.
[[nodiscard]] std::expected<replay_parser::SharedReplay, krev_core::ErrorReport> load_replay(
    const state::tab_state::TabState& state, const std::filesystem::path& path);

// Installs a DataLoaded result: resets for a new folder, installs the game data and builds, watches the
// folder's replays and checks the folder.
void install_loaded_game_data(state::tab_state::TabState& state, state::task::BackgroundTaskResult::DataLoaded loaded,
                              const FolderServices& services);

// What the platform watcher calls back with.
struct ReplayFolderWatcher {
  std::optional<state::tab_state::ParserSender> parser_sender;
  util::ui_channel::QueueHandle<ReplayFolderEvent> events;
  util::ui_channel::GuiHandle gui_context;
};

// Tears down the previous watch, then watches `replays_dir` for the game folder `game_dir` and starts the
// background parser when game data is loaded. Failures become error toasts.
void start_replay_watcher(state::tab_state::TabState& state, const std::filesystem::path& game_dir,
                          const std::filesystem::path& replays_dir, const FolderServices& services);

// Turns one platform notification into messages for the user interface and the parser.
void on_file_watcher_event(const ReplayFolderWatcher& watcher, const FsNotification& notification);

// Queues one event for the user interface: a modified replay repaints after half a second, the others at once.
void forward_watcher_event(const util::ui_channel::QueueHandle<ReplayFolderEvent>& events,
                           const util::ui_channel::GuiHandle& gui_context, ReplayFolderEvent event);

// Reads a battle's tempArenaInfo.json, records its players and tells the parser that a live match began.
void apply_live_arena_info(state::tab_state::TabState& state, const std::filesystem::path& path,
                           const FolderServices& services);

// Applies the watcher's queued events, unless the parser is busy with the folder (then looks again within a
// second).
void apply_replay_folder_events(state::tab_state::TabState& state, const FolderServices& services);

}  // namespace quillhaven::task::game_folder
