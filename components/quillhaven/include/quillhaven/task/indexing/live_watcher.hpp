#pragma once
// The body of "background-replay-parser": a start-up pass over the replays folder, then every finished
// replay, live match and lapsed raw-upload deadline as they come.

#include "quillhaven/state/tab_state/replay_folder.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/indexing/reconcile.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven_config/index/unindexable.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quillhaven::task::indexing {

struct LiveWatcherContext {
  explicit LiveWatcherContext(data::game_data::GameDataRegistry registry) : parse(std::move(registry)) {}

  BackgroundParseContext parse;
  std::optional<quillhaven_config::db::DbPool> db_pool;  // set only with the runtime as well
  std::optional<std::filesystem::path> replays_dir;      // of the current build's data
  util::threads::Shared<state::tab_state::SentStore> sent_replays =
      util::threads::make_shared_locked<state::tab_state::SentStore>();
  quillhaven_config::index::Unindexable unindexable;
  // The replays skipped for want of their build's game data, with that build; parsed again when it lands.
  // At most kMaxWaitingForBuild are kept; one past that is parsed at the next start.
  std::map<std::filesystem::path, std::uint32_t> waiting_for_build;
  static constexpr std::size_t kMaxWaitingForBuild = 100'000;
  util::ui_channel::GuiHandle gui;
  // Threads that read and parse the start-up pass's replays when the ports make the index rows ahead; 0: one
  // per processor the process may use, at most kMostParseWorkers; 1: each parsed on the watcher's thread.
  unsigned parse_workers = 0;

  // The setting data_sharing_mode is not off.
  std::function<bool()> upload_on;
  // The live roster scan of a battle in progress, and marking its roster unavailable after a panic.
  std::function<void(const state::tab_state::ParserMessage::LiveMatchStarted&)> scan_live_roster;
  std::function<void(const state::tab_state::ParserMessage::LiveMatchStarted&)> roster_unavailable;
  // Takes the export settings the settings tab sent; the outputs of later replays use them.
  std::function<void(const state::tab_state::ParserMessage::ExportSettings&)> set_export_settings;
  // Takes the debug mode the frame sent when the user switched it; the reports of later replays use it.
  std::function<void(bool debug_mode)> set_debug_mode;
  // Tells the user that the watcher stopped and why; finished replays are then no longer indexed.
  std::function<void(const std::string& reason)> report_stopped;
  std::function<krev_core::Instant()> now = [] { return krev_core::Instant::now(); };
};

// The replays waiting for their raw-upload deadline.
using PendingUploads = std::map<std::filesystem::path, krev_core::Instant>;

// Handles one replay that is complete on disk.
void process_finished_replay(const std::filesystem::path& path, LiveWatcherContext& context, StableUploadSkips& skips,
                             PendingUploads& pending);

// Runs the start-up pass and the receive loop until the channel closes.
void watch_live_replays(state::tab_state::ParserReceiver& events, LiveWatcherContext& context);

}  // namespace quillhaven::task::indexing
