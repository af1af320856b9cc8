/*
 * Starts the work that follows app construction, each step reached through a function in
 * StartupTaskPorts that is skipped when empty. run_startup_tasks is the way in: it settles cap
 * layouts, the game folder and saving, then hands over to begin_startup_tasks for networking,
 * Twitch, cache maintenance and the expected values. The steps share TabState, and networking has
 * to come before the fetch jobs because it installs the listener they are forwarded to. Cache
 * maintenance runs on its own thread and opens a gate when it ends, while the host() functions
 * bind the ports to the real implementations.
 */
#include "quillhaven/boot/construction/startup_tasks.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "krev_data_mgr/dump/maintenance.hpp"
#include "krev_replay_insights/cap_layout/persistence.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_platform/data_folder.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/data/game_data_cache/game_data_cache.hpp"
#include "quillhaven/data/versioned_constants/expected_values_store.hpp"
#include "quillhaven/data/versioned_constants/networking.hpp"
#include "quillhaven/state/tab_state/services.hpp"
#include "quillhaven/task/game_folder/game_folder.hpp"
#include "quillhaven/task/networking/networking.hpp"
#include "quillhaven/task/twitch/twitch_monitor.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_viewmodel/player_tracker/expected_values.hpp"

#include <spdlog/spdlog.h>

#include <system_error>

namespace quillhaven::boot::construction {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<spdlog::logger> app_log() { return krev_core::logging::get("quillhaven::app"); }

// A file that can't be read gives nullopt, while an empty file gives an empty string, so the
// caller can log the first case alone.
std::optional<std::string> read_text(const fs::path& path) {
  auto bytes = krev_core::read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

void begin_startup_tasks(app::shell::App& app, const StartupTaskPorts& ports) {
  state::tab_state::TabState& state = *app.state;
  if (ports.prepare_replay_cipher) ports.prepare_replay_cipher();
  if (ports.start_networking_thread) {
    // Settings are copied while the read guard is alive and the block ends it, so starting the
    // thread works on a private copy without holding the guard.
    quillhaven_config::settings::AppSettings settings;
    {
      auto read = state.settings->read();
      settings = state.settings->value().settings;
    }
    // Without a thread, the listener and results already in place stay as they are and no
    // constants are requested.
    if (auto thread = ports.start_networking_thread(state.proxy, settings)) {
      // The listener has to be stored before forward_event below, or the first job would go to the
      // old one.
      state.event_listener = std::move(thread->jobs);
      // The earlier receiver closes as it goes.
      app.networking = std::move(thread->results);
      // An unset commit is passed on as nullopt.
      std::optional<std::string> commit = settings.constants_file_commit;
      state::tab_state::forward_event(
          state, std::make_unique<data::versioned_constants::FetchLatestConstants>(std::move(commit)));
    }
  }
  if (ports.start_twitch_monitor) ports.start_twitch_monitor(app);
  if (ports.remove_stale_port_mapping) {
    // Read afresh, since the copy above exists only when a networking thread was wanted.
    quillhaven_config::settings::AppSettings settings;
    {
      auto read = state.settings->read();
      settings = state.settings->value().settings;
    }
    ports.remove_stale_port_mapping(settings);
  }

  // Stays empty both when the port is unset and when the port finds no folder; either way no
  // maintenance thread starts.
  std::optional<fs::path> cache_folder;
  if (ports.game_data_cache_folder) cache_folder = ports.game_data_cache_folder(state);
  if (cache_folder) {
    // The lambda owns copies of the folder and the steps, so it doesn't depend on the ports
    // outliving this call. The gate is copied only as a pointer and must outlive the thread.
    util::threads::spawn_named_thread(
        "game-data-cache-maintenance",
        [folder = *cache_folder, steps = ports.maintenance] { game_data_cache_maintenance(folder, steps); });
  } else if (ports.maintenance.finished != nullptr) {
    // No thread will run to open the gate, so it is opened here; dumps would otherwise wait on it
    // forever.
    ports.maintenance.finished->open();
  }

  if (ports.expected_values_path) {
    const fs::path path = ports.expected_values_path();
    // Without a networking thread the job is dropped.
    if (expected_values_need_refresh(path, fs::file_time_type::clock::now())) {
      // The refresh is only queued here; a stale file is still loaded below, so old values can
      // serve in the meantime.
      state::tab_state::forward_event(state, std::make_unique<data::versioned_constants::FetchPersonalRatingData>());
    }
    // The error_code overload keeps a failed check from throwing; it then counts as a missing file
    // and nothing is loaded.
    std::error_code ec;
    if (ports.start_personal_rating_load && fs::exists(path, ec)) {
      if (auto text = read_text(path)) {
        // Keeping the task in background_tasks hands its ownership to the tab state.
        state.background_tasks.push_back(ports.start_personal_rating_load(std::move(*text)));
      } else {
        app_log()->error("failed to read PR expected values file");
      }
    }
  }
}

}  // namespace

// A file whose time can't be read, which includes a missing one, needs a refresh. With a maximum
// age of M, a file written exactly M ago is still fresh and one written longer ago is not. A time
// more than M in the future also counts as stale, since after a clock change such a file would
// otherwise look fresh until the clock caught up.
bool expected_values_need_refresh(const fs::path& path, fs::file_time_type now) {
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  if (ec) return true;
  return now - written > kExpectedValuesMaxAge || written > now + kExpectedValuesMaxAge;
}

// Runs rename, migration and collection in that order on the calling thread. A failed step is
// logged as a warning and the next one still runs, and an unset step is skipped.
void game_data_cache_maintenance(const fs::path& folder, const CacheMaintenanceSteps& steps) {
  // Also when a pass throws: a closed gate would hold every dump for good.
  struct OpenAtEnd {
    krev_data_mgr::MaintenanceGate* gate;
    ~OpenAtEnd() {
      if (gate != nullptr) gate->open();
    }
  } open_at_end{steps.finished};
  std::error_code ec;
  // A missing folder leaves nothing to maintain, and this return still opens the gate through the
  // destructor above.
  if (!fs::exists(folder, ec)) return;
  auto log = app_log();
  if (steps.rename_legacy_store) {
    // The result has two layers: an error means the rename failed, and a false value means nothing
    // was renamed, which isn't logged.
    if (auto renamed = steps.rename_legacy_store(folder); !renamed) {
      log->warn("game data cache rename migration failed: {}", renamed.error());
    } else if (*renamed) {
      log->info("migrated game data cache from vfs_common/ to common/");
    }
  }
  if (steps.migrate_builds_to_cas) {
    // A count of zero is success with nothing moved and stays out of the log.
    if (auto moved = steps.migrate_builds_to_cas(folder); !moved) {
      log->warn("game data cache migration failed: {}", moved.error());
    } else if (*moved > 0) {
      log->info("migrated {} cached build(s) to deduplicated storage", *moved);
    }
  }
  if (steps.collect_orphaned_objects) {
    if (auto removed = steps.collect_orphaned_objects(folder); !removed) {
      log->warn("game data cache GC skipped: {}", removed.error());
    } else if (*removed > 0) {
      log->info("removed {} orphaned game data object(s)", *removed);
    }
  }
}

state::task::BackgroundTask start_personal_rating_load(std::string text) {
  return data::versioned_constants::start_personal_rating_load(std::move(text));
}

// Each lambda turns the library's error into text, so the maintenance code and its substitutes
// need only strings. The gate pointer `finished` is not set here.
CacheMaintenanceSteps CacheMaintenanceSteps::host() {
  CacheMaintenanceSteps steps;
  steps.rename_legacy_store = [](const fs::path& folder) -> std::expected<bool, std::string> {
    auto renamed = krev_data_mgr::dump::rename_legacy_store(folder);
    if (!renamed) return std::unexpected(renamed.error().to_string());
    return *renamed;
  };
  steps.migrate_builds_to_cas = [](const fs::path& folder) -> std::expected<std::uint64_t, std::string> {
    auto moved = krev_data_mgr::dump::migrate_builds_to_cas(folder);
    if (!moved) return std::unexpected(moved.error().to_string());
    return *moved;
  };
  steps.collect_orphaned_objects = [](const fs::path& folder) -> std::expected<std::uint64_t, std::string> {
    auto removed = krev_data_mgr::dump::collect_orphaned_objects(folder);
    if (!removed) return std::unexpected(removed.error().to_string());
    return *removed;
  };
  return steps;
}

StartupTaskPorts StartupTaskPorts::host() {
  StartupTaskPorts ports;
  ports.maintenance = CacheMaintenanceSteps::host();
  ports.cap_layouts_file = [] { return krev_replay_insights::cap_layout::cap_layouts_path(); };
  ports.game_dir_is_valid = [](state::tab_state::TabState& state) { task::game_folder::game_dir_is_valid(state); };
  // The environment is read when the port is called, not when the ports are built.
  ports.game_data_cache_folder = [](const state::tab_state::TabState& state) {
    return data::game_data_cache::game_data_cache_folder(state, qh_platform::process_env());
  };
  ports.expected_values_path = [] { return quillhaven_viewmodel::player_tracker::expected_values_path(); };
  ports.start_personal_rating_load = [](std::string text) {
    // The namespace is needed: inside this member function the plain name would find the port
    // field of the same name, not the free function.
    return construction::start_personal_rating_load(std::move(text));
  };
  // The crypto library's own start takes milliseconds: paid here, not by the first replay the user opens.
  ports.prepare_replay_cipher = [] {
    util::threads::spawn_named_thread("cipher-setup", [] { krev_replays::prepare_packet_cipher(); });
  };
  ports.start_networking_thread = [](const std::optional<quillhaven_viewmodel::proxy::ResolvedProxy>& proxy,
                                     const quillhaven_config::settings::AppSettings& settings) {
    // Service addresses are worked out from the settings copy at this moment, so later settings
    // changes don't reach them through this call.
    auto handle = task::networking::start_networking_thread(
        proxy, task::networking::host_networking_ports(task::networking::ServiceAddresses::from_settings(settings)));
    // The handle is split in two: the job end goes to the tab state, and the event end is wrapped
    // as results for the app.
    return std::optional<NetworkingThread>(
        NetworkingThread{std::move(handle.jobs),
                         std::make_unique<data::versioned_constants::NetworkingResults>(std::move(handle.events))});
  };
  ports.start_twitch_monitor = [](app::shell::App& app) {
    task::twitch::start_twitch_monitor(*app.state);
    // Holds a raw pointer to the tab state, so the state must live as long as this callback can be
    // called. With no Twitch client the answer is false.
    app.ports.twitch_token_invalid = [state = app.state.get()] {
      if (!state->twitch_client) return false;
      const task::twitch::TwitchState& twitch = *state->twitch_client->state;
      // The flag belongs to the monitor's shared state, so it is read under that state's lock.
      std::shared_lock lock(twitch.lock);
      return twitch.token_invalid;
    };
  };
  return ports;
}

// Cap layouts, the folder check and saving run here in sequence, before begin_startup_tasks starts
// any of its threads.
void run_startup_tasks(app::shell::App& app, const StartupTaskPorts& ports) {
  state::tab_state::TabState& state = *app.state;
  if (ports.cap_layouts_file) {
    // A null pool tells the installer that there is no database, leaving it the layouts file.
    const quillhaven_config::db::DbPool* pool = state.db_pool ? &*state.db_pool : nullptr;
    krev_replay_insights::cap_layout::install_startup_cap_layouts(*state.shared_replay_map, pool,
                                                                  ports.cap_layouts_file());
  }
  if (ports.game_dir_is_valid) ports.game_dir_is_valid(state);
  // Saving needs the database, so it is skipped when no pool was opened.
  if (state.db_pool && ports.start_saving) ports.start_saving(app);
  begin_startup_tasks(app, ports);
}

}  // namespace quillhaven::boot::construction
