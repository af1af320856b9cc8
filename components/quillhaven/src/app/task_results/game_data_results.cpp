/*
 * Puts loaded game data, build data and rating data into the tab state and sets off the work that
 * depends on them. The main path takes the current build from the load, decides whether the
 * existing registry survives, installs the result, and then uses that build for fonts, the version
 * check and any constants waiting to be written. Build data is read under its own lock, and values
 * are copied out so that ports run after the lock is released. The other handlers are short: they
 * switch the build, request constants or start the rating backfill.
 */
#include "quillhaven/app/task_results/task_results.hpp"

#include "app/task_results/toasts.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/data/versioned_constants/constants_files.hpp"
#include "quillhaven/task/rating_backfill/rating_backfill.hpp"

#include <fmt/format.h>

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace quillhaven::app::task_results {

namespace fs = std::filesystem;

void handle_data_loaded(state::tab_state::TabState& state, HandlerFields& fields, const HandlerPorts& ports,
                        Result::DataLoaded loaded) {
  // The installed build is the loaded session's current one.
  std::optional<std::pair<std::uint32_t, data::game_data::SharedBuildData>> current;
  if (loaded.krev_data) {
    if (auto builds = loaded.krev_data->loaded_builds(); !builds.empty() && builds.front()) {
      std::shared_lock lock(builds.front()->lock);
      current.emplace(builds.front()->data.build, builds.front());
    }
  }
  // Worked out now because the replays are reset and the load is moved away further down, while
  // the warning is added near the end.
  const bool no_replays = !loaded.replays || loaded.replays->replays.empty();
  const bool had_registry = state.krev_data != nullptr;

  // A later load of the same folder keeps the session (its language and cache folder) and only changes
  // its current build; another folder starts afresh.
  std::shared_ptr<data::game_data::GameDataRegistry> keep = had_registry ? state.krev_data : nullptr;
  static const task::game_folder::FolderServices kNoServices{};
  const task::game_folder::FolderServices& folder = ports.folder != nullptr ? *ports.folder : kNoServices;
  // Taken out of the load first, so that either this registry or the kept one can be put back
  // before installation.
  auto fresh = std::move(loaded.krev_data);
  bool same_folder = false;
  {
    // The settings lock covers just the comparison; it is released before the installation, which
    // receives the whole state.
    auto lock = state.settings->read();
    same_folder = fs::path(state.settings->value().settings.krev_dir) == loaded.new_dir;
  }
  // The old registry is kept if the folder is unchanged and the load brought a build to make
  // current. If any of this fails, the new registry is installed, even when it is null.
  if (same_folder && keep && current) {
    keep->set_current(current->first, current->second);
    loaded.krev_data = keep;
  } else {
    loaded.krev_data = std::move(fresh);
  }
  // Builds loaded later ask the networking thread for constants that fit them.
  if (loaded.krev_data && !loaded.krev_data->networking_jobs) loaded.krev_data->networking_jobs = state.event_listener;
  loaded.replays.reset();  // the default workspace's listing comes from its directory read
  task::game_folder::install_loaded_game_data(state, std::move(loaded), folder);
  // Without a loaded build the previous build number stays.
  if (current) state.current_build = current->first;

  if (current) {
    if (ports.install_game_fonts) ports.install_game_fonts(current->second);
    std::optional<std::string> version;
    // Both values are copied under the build's shared lock and used after it ends, so the fetch
    // does not run while the lock is held. The version stays empty if the build has none.
    bool mismatch = false;
    {
      std::shared_lock lock(current->second->lock);
      mismatch = current->second->data.constants_mismatch;
      if (const auto& known = current->second->data.version) {
        version = fmt::format("{}.{}.{}", known->major, known->minor, known->patch);
      }
    }
    if (mismatch && ports.fetch_versioned_constants) ports.fetch_versioned_constants(current->first, version);
  }

  // The exchange clears the waiting constants in any case: text that arrives with no current build
  // is dropped and not kept for a later load.
  if (auto text = std::exchange(fields.pending_constants, std::nullopt); text && current) {
    const auto dir = ports.app_data_dir ? ports.app_data_dir() : std::nullopt;
    // A failed write is not reported: the constants are asked for again when they do not match.
    if (dir) (void)data::versioned_constants::write_per_build_constants(*dir, current->first, *text);
  }

  // Raised after the installation, so a list that rebuilds on the new generation sees the new
  // data.
  ++state.replay_workspace.listing_generation;
  if (ports.reset_unpacker_panes) ports.reset_unpacker_panes();
  add_toast(state, state::tab_state::Toast::Level::Success, "ui.messages.game_data_loaded");
  if (no_replays) add_toast(state, state::tab_state::Toast::Level::Warning, "ui.messages.no_replays_detected");
  if (ports.apply_versioned_constants) ports.apply_versioned_constants();
}

void handle_build_data_loaded(state::tab_state::TabState& state, const HandlerPorts& ports,
                              Result::BuildDataLoaded loaded) {
  state.current_build = loaded.build;
  if (ports.reset_unpacker_panes) ports.reset_unpacker_panes();
  add_toast(state, state::tab_state::Toast::Level::Success, "ui.messages.build_loaded",
            {{"build", std::to_string(loaded.build)}});
}

void forward_tab_event(const state::tab_state::TabState& state, bool constants_mismatch,
                       const std::function<void(std::optional<std::string> commit)>& fetch_latest_constants) {
  // Nothing is requested while the constants match or when no callback is set.
  if (!constants_mismatch || !fetch_latest_constants) return;
  std::optional<std::string> commit;
  {
    // The commit is copied inside this scope so that the settings lock is released before the
    // callback runs.
    auto lock = state.settings->read();
    commit = state.settings->value().settings.constants_file_commit;
  }
  fetch_latest_constants(std::move(commit));
}

void handle_player_inspector_filled(HandlerFields& fields) { fields.player_inspector_filling = false; }

void handle_personal_rating_loaded(state::tab_state::TabState& state, HandlerFields& fields, const HandlerPorts&,
                                   Result::PersonalRatingDataLoaded loaded) {
  {
    // New data also clears the error of an earlier fetch. The exclusive lock ends with this scope
    // because the backfill below is given the same shared object.
    std::unique_lock lock(state.personal_rating_data->lock);
    state.personal_rating_data->data = std::move(loaded.data);
    state.personal_rating_data->fetch_error.reset();
  }
  // Without a database nothing starts and the flag stays clear, so a later delivery can start it.
  (void)task::rating_backfill::start_personal_rating_backfill(fields.rating_repair_started, state.db_pool,
                                                              state.personal_rating_data, state.runtime);
}

}  // namespace quillhaven::app::task_results
