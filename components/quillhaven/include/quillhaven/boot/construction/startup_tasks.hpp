#pragma once
// The work that construction starts beside the GUI: capture-point layouts, the game-folder check, the
// save task with the tracker import, then (in begin_startup_tasks) the replay cipher's set-up, the networking
// thread, the Twitch monitor, the game-data cache maintenance and the personal-rating load.

#include "krev_data_mgr/dump/cache_lock.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven_config/settings/types.hpp"
#include "quillhaven_viewmodel/proxy/proxy.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillhaven::app::shell {
class App;
}
namespace quillhaven::state::tab_state {
class TabState;
class NetworkJobSender;
class NetworkResultReceiver;
}  // namespace quillhaven::state::tab_state

namespace quillhaven::boot::construction {

// The three passes over the game-data cache folder; an empty one is skipped. Each answers what it did or
// its error's text.
struct CacheMaintenanceSteps {
  // Whether the legacy store was moved.
  std::function<std::expected<bool, std::string>(const std::filesystem::path&)> rename_legacy_store;
  // How many cached builds moved to deduplicated storage.
  std::function<std::expected<std::uint64_t, std::string>(const std::filesystem::path&)> migrate_builds_to_cas;
  // How many orphaned objects were removed.
  std::function<std::expected<std::uint64_t, std::string>(const std::filesystem::path&)> collect_orphaned_objects;
  // Opened once the passes are over, or when there is nothing to maintain: dumps and downloads wait on it.
  krev_data_mgr::MaintenanceGate* finished = &krev_data_mgr::maintenance_finished();

  // The game-data cache's own passes.
  static CacheMaintenanceSteps host();
};

// The body of "game-data-cache-maintenance": the three passes in order, each also after a failure of the
// one before; nothing when the folder does not exist. Logged under quillhaven::app. Opens `finished` at
// its end in every case.
void game_data_cache_maintenance(const std::filesystem::path& folder, const CacheMaintenanceSteps& steps);

// Both ends the networking thread hands back.
struct NetworkingThread {
  std::shared_ptr<state::tab_state::NetworkJobSender> jobs;
  std::unique_ptr<state::tab_state::NetworkResultReceiver> results;
};

struct StartupTaskPorts {
  // cap_layouts.bin; none without a storage folder.
  std::function<std::optional<std::filesystem::path>()> cap_layouts_file;
  std::function<void(state::tab_state::TabState&)> game_dir_is_valid;
  // With a database: the tracker import and the save task.
  std::function<void(app::shell::App&)> start_saving;
  // The networking thread, started with the proxy chosen at start and the settings' service addresses.
  std::function<std::optional<NetworkingThread>(const std::optional<quillhaven_viewmodel::proxy::ResolvedProxy>&,
                                                const quillhaven_config::settings::AppSettings&)>
      start_networking_thread;
  std::function<void(app::shell::App&)> start_twitch_monitor;
  // Removes the port mapping a run that ended without stopping its session left on the router; run once the
  // log file is written, so that its removal is kept there.
  std::function<void(const quillhaven_config::settings::AppSettings&)> remove_stale_port_mapping;
  // Sets up the replay cipher off the GUI thread, before the first replay is opened.
  std::function<void()> prepare_replay_cipher;
  // The folder of the setting game_data_cache_dir; none when it cannot be resolved (the gate of
  // `maintenance` then opens at once).
  std::function<std::optional<std::filesystem::path>(const state::tab_state::TabState&)> game_data_cache_folder;
  CacheMaintenanceSteps maintenance;
  std::function<std::filesystem::path()> expected_values_path;
  // Starts "load-personal-rating" over the cached expected-values text.
  std::function<state::task::BackgroundTask(std::string text)> start_personal_rating_load;

  // The cap-layout store, the game-folder check, the cache passes, the personal-rating load and the Twitch
  // monitor (with the frame's token check) of this build; the save task and the networking thread are for
  // the caller to add.
  static StartupTaskPorts host();
};

// The cached expected values are fetched again once they are this old.
inline constexpr std::chrono::hours kExpectedValuesMaxAge{24 * 7};
// True when the file is missing or was written more than kExpectedValuesMaxAge before `now` (or as far after).
[[nodiscard]] bool expected_values_need_refresh(const std::filesystem::path& path, std::filesystem::file_time_type now);

// "load-personal-rating": parses the expected values and sends PersonalRatingDataLoaded, or an error.
state::task::BackgroundTask start_personal_rating_load(std::string text);

// Runs the start-up tasks on the App in their order; nothing here waits for the work it starts.
void run_startup_tasks(app::shell::App& app, const StartupTaskPorts& ports);

}  // namespace quillhaven::boot::construction
