/*
 * Sorts finished replay loads into the places that need them: a listing row, the session
 * statistics, the battle record, a tab and a toast. wire_replay_results puts itself in front of
 * the App's existing task outcome handler, takes the replay loads for itself and passes on the
 * rest. What happens to a load depends on its source, which tells a user's own open from an
 * automatic one. The ports are callbacks, and an empty one skips its step. A replay's own lock is
 * held only for short reads, never across the whole sequence.
 */
#include "quillhaven/boot/wiring/replay_results.hpp"

#include "quillhaven/app/task_results/task_results.hpp"
#include "quillhaven/boot/wiring/constants_wiring.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/data/versioned_constants/networking.hpp"
#include "quillhaven/state/listing/listing_entry.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven/state/tab_state/services.hpp"
#include "quillhaven/task/indexing/tracker.hpp"
#include "quillhaven/task/replay_parser/load_replay.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/listing_row/header_summary.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <vector>

namespace quillhaven::boot::wiring {

namespace fs = std::filesystem;
using app::shell::App;
using state::tab_state::TabState;
using Source = state::task::ReplayLoadSource;

namespace {

// Paths are compared by whole components, not by characters: "/games/rep" is a text prefix of
// "/games/replays/a", yet their second names differ, so that file is not inside that folder.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& part : path) {
    // A trailing separator gives an empty last component.
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

// Starts "load-replay" on a snapshot of the loaded game data, as a file the user chose.
class LoadReplayStarter final : public app::file_drop::ReplayLoadStarter {
 public:
  explicit LoadReplayStarter(const TabState& state) : state_(state) {}
  // False means that no game data was there to copy. A snapshot taken here waits for the next
  // start_manual_load.
  bool snapshot_game_data() override {
    snapshot_ = data::game_data::loaded_game_data(state_);
    return snapshot_.has_value();
  }
  // Uses the waiting snapshot or takes one on the spot, and gives up without starting a thread
  // when neither works. The reset matters: a moved-from optional still counts as filled, so the
  // next load would otherwise start with emptied data.
  std::optional<state::task::BackgroundTask> start_manual_load(const fs::path& replay) override {
    if (!snapshot_ && !snapshot_game_data()) return std::nullopt;
    auto snapshot = std::move(*snapshot_);
    snapshot_.reset();
    return task::replay_parser::spawn_load_replay_thread(std::move(snapshot), replay, Source::ManualOpen);
  }

 private:
  const TabState& state_;
  std::optional<data::game_data::LoadedGameData> snapshot_;
};

// The slot of an open tab that shows `replay` itself, or else the same file; none when no tab does.
task::replay_parser::SharedReplay* open_slot(TabState& state, const task::replay_parser::SharedReplay& replay,
                                             const std::optional<fs::path>& path) {
  // Two passes over the default workspace and the others: the same handle wins over a tab that
  // merely has an equal path. The path pass takes each replay's lock, so the caller must not hold
  // one. The result points into a tab and is good only until the tabs change.
  std::vector<state::replay_workspace::ReplayWorkspace*> all{&state.replay_workspace};
  for (auto& [id, workspace] : state.workspaces) all.push_back(&workspace);
  task::replay_parser::SharedReplay* found = nullptr;
  for (auto* workspace : all) {
    workspace->for_each_tab([&](state::listing::WorkspaceTab& tab) {
      if (found == nullptr && tab.replay == replay) found = &tab.replay;
    });
  }
  if (found != nullptr || !path) return found;
  for (auto* workspace : all) {
    workspace->for_each_tab([&](state::listing::WorkspaceTab& tab) {
      if (found != nullptr || !tab.replay) return;
      std::shared_lock lock(tab.replay->lock);
      if (tab.replay->path == path) found = &tab.replay;
    });
  }
  return found;
}

}  // namespace

std::shared_ptr<const state::task::ListingEntry> listing_row_from_replay(const task::replay_parser::Replay& replay) {
  auto entry = std::make_shared<state::task::ListingEntry>();
  entry->header = quillhaven_viewmodel::listing_row::replay_header_summary(replay.file.meta);
  return entry;
}

// The returned ports keep the address of `services`, which therefore has to outlive them.
ReplayResultPorts program_replay_result_ports(const AppServices& services) {
  ReplayResultPorts ports;
  ports.listing_row =
      [](const task::replay_parser::Replay& replay) -> std::optional<std::shared_ptr<const state::task::ListingEntry>> {
    return listing_row_from_replay(replay);
  };
  ports.record_battle = [](TabState& state, const task::replay_parser::Replay& replay) {
    if (!state.player_tracker) return;
    // The tracker is locked for writing before the replay is locked for reading. Both locks are
    // taken here, so the caller comes in holding neither.
    std::unique_lock tracker(state.player_tracker->lock);
    std::shared_lock lock(replay.lock);
    task::indexing::record_battle_locked(state.player_tracker->value, replay);
  };
  // The constants service is wired after these ports, so it is looked up at each load.
  ports.forward_tab_event = [raw = &services](App& app) {
    // As long as there is no constants service, this counts as no mismatch.
    const bool mismatch = raw->constants && raw->constants->constants.constants_mismatch;
    app::task_results::forward_tab_event(*app.state, mismatch, [&app](std::optional<std::string> commit) {
      state::tab_state::forward_event(
          *app.state, std::make_unique<data::versioned_constants::FetchLatestConstants>(std::move(commit)));
    });
  };
  return ports;
}

// Both paths are resolved, or neither is. If one cannot be resolved, for instance because the file
// is gone, both are compared as given, since a resolved path and an unresolved one may spell the
// same place differently.
bool lies_within(const fs::path& file, const fs::path& folder) {
  std::error_code file_error;
  std::error_code folder_error;
  fs::path canonical_file = fs::canonical(file, file_error);
  fs::path canonical_folder = fs::canonical(folder, folder_error);
  const bool both = !file_error && !folder_error;
  const auto file_parts = components(both ? canonical_file : file);
  const auto folder_parts = components(both ? canonical_folder : folder);
  // An empty folder would match every file in the comparison below, and a folder with more parts
  // than the file would make it read past the end. Equal paths pass: "/r" lies within "/r".
  if (folder_parts.empty() || folder_parts.size() > file_parts.size()) return false;
  return std::equal(folder_parts.begin(), folder_parts.end(), file_parts.begin());
}

// The source decides first and the place second: an automatic load from a subfolder of the replays
// folder counts, while a manual open of the same file does not. With either path absent, the last
// three sources do not count.
bool counts_in_session_stats(Source source, const std::optional<fs::path>& replay_path,
                             const std::optional<fs::path>& replays_dir) {
  switch (source) {
    case Source::SessionStatsOnly: return true;
    case Source::ManualOpen:
    case Source::SearchOpen: return false;
    case Source::FileListing:
    case Source::AutoLoad:
    case Source::Reload: return replay_path && replays_dir && lies_within(*replay_path, *replays_dir);
  }
  return false;
}

void apply_replay_loaded(App& app, const state::workspaces::SessionStatsServices& session_stats,
                         const ReplayResultPorts& ports, state::task::BackgroundTaskResult::ReplayLoaded loaded) {
  TabState& state = *app.state;
  const Source source = loaded.source;
  task::replay_parser::SharedReplay replay = std::move(loaded.replay);
  if (!replay) return;

  // Copied under the lock so that the later steps can use the path after the lock is gone;
  // record_battle and open_slot lock the replay again themselves.
  std::optional<fs::path> path;
  {
    std::shared_lock lock(replay->lock);
    path = replay->path;
  }
  // The game's replays folder is the default workspace's folder.
  const bool counts = counts_in_session_stats(source, path, state.replay_workspace.directory);

  if ((source == Source::AutoLoad || source == Source::SessionStatsOnly) && path && ports.listing_row) {
    std::optional<std::shared_ptr<const state::task::ListingEntry>> row;
    {
      std::shared_lock lock(replay->lock);
      row = ports.listing_row(*replay);
    }
    if (row) {
      auto& workspace = state.replay_workspace;
      // The generation moves on even when there is no listing to put the row in. An existing row
      // for the same path is replaced.
      ++workspace.listing_generation;
      if (workspace.listing) workspace.listing->insert_or_assign(*path, std::move(*row));
    }
  }

  // Without the statistics records or the per-game record of a battle, nothing is added.
  if (counts && session_stats.records != nullptr && session_stats.replays.session_stat) {
    if (auto game = session_stats.replays.session_stat(*replay)) session_stats.records->add_game(std::move(*game));
  }

  // A load made just for the statistics ends here, with no battle record, tab or toast.
  if (source == Source::SessionStatsOnly) return;

  if (ports.record_battle) ports.record_battle(state, *replay);
  if (source == Source::ManualOpen || source == Source::AutoLoad || source == Source::Reload) {
    // The watcher loads a file again while it is written: an automatic load of a file that is open
    // already takes over its tab rather than adding one per change. A user's own open always adds one.
    task::replay_parser::SharedReplay* slot = source == Source::ManualOpen ? nullptr : open_slot(state, replay, path);
    // The slot was found a moment ago and nothing in between touches the tabs, so the pointer
    // still holds. Assigning through it swaps the replay and leaves the tab in its place.
    if (slot != nullptr) {
      *slot = replay;
    } else {
      state::workspaces::open_replay_in_active_workspace(state, replay);
    }
    // An automatic load or a reload does not pull the user away from the tab they are on.
    if (source == Source::ManualOpen) {
      app.handle_menu_action({state::palette::PaletteAction::GoToTab{state::palette::AppTab::ReplayParser}});
    }
  }
  auto toast = state::tab_state::Toast::make(state::tab_state::Toast::Level::Success,
                                             std::string(quillhaven_i18n::text("ui.messages.replay_loaded")));
  state.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) { toasts.push_back(std::move(toast)); });
  if (ports.forward_tab_event) ports.forward_tab_event(app);
}

// The earlier handler is moved into the new one before it is replaced, so handlers wired before
// this call keep working. It still gets failed outcomes and other results, but no longer sees a
// loaded replay. The loader keeps a reference to the App's state, which must outlive it.
void wire_replay_results(App& app, std::shared_ptr<AppServices> services, ReplayResultPorts ports) {
  app.replay_loader = std::make_shared<LoadReplayStarter>(*app.state);
  app.ui_parts.task_outcome = [services = std::move(services), ports = std::move(ports),
                               next = std::move(app.ui_parts.task_outcome)](
                                  App& a, state::task::BackgroundTaskOutcome outcome) {
    if (outcome) {
      if (auto* loaded = std::get_if<state::task::BackgroundTaskResult::ReplayLoaded>(&outcome->value)) {
        apply_replay_loaded(a, services->session_stats, ports, std::move(*loaded));
        return;
      }
    }
    if (next) next(a, std::move(outcome));
  };
}

}  // namespace quillhaven::boot::wiring
