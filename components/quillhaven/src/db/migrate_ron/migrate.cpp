/*
 * Brings the application's saved state into memory at startup and, if asked, starts the task that
 * saves it. start_persisted_state opens the database and either loads from it or, when no
 * completed migration is recorded, reads the legacy file, converts it, installs it in the shared
 * TabState and, if the database is open, writes it to the tables. A StateContext carries handles
 * to that state, so it is built again after an install and before anything is written through it.
 * The save task starts last.
 */
#include "quillhaven/db/state.hpp"

#include "quillhaven/db/blob_import.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <spdlog/spdlog.h>

#include <thread>
#include <utility>

namespace quillhaven::db {

namespace cfg = quillhaven_config::settings;
namespace pt = quillhaven_viewmodel::player_tracker;

ConvertedState convert_legacy_state(const migrate_ron::LegacyQuillhavenApp& legacy) {
  const auto& tab = legacy.tab_state;
  const auto& old = tab.settings;
  ConvertedState out;
  cfg::AppSettings& s = out.settings.settings;
  s.current_replay_path = old.current_replay_path;
  s.krev_dir = old.krev_dir;
  s.locale = old.locale;
  s.replay_settings = old.replay_settings;
  s.check_for_updates = old.check_for_updates;
  // The old setting is a plain flag: true becomes BuildData, false becomes Off.
  s.data_sharing_mode = old.send_replay_data ? cfg::DataSharingMode::BuildData : cfg::DataSharingMode::Off;
  s.has_052_game_params_fix = old.has_052_game_params_fix;
  s.twitch_token = old.twitch_token;
  s.twitch_monitored_channel = old.twitch_monitored_channel;
  s.constants_file_commit = old.constants_file_commit;
  s.debug_mode = old.debug_mode;
  s.build_consent_window_shown = old.build_consent_window_shown;
  s.language_selection_shown = old.language_selection_shown;
  s.session_stats_limit_enabled = old.session_stats_limit_enabled;
  s.session_stats_game_count = old.session_stats_game_count;
  s.session_stats_division_filter = old.session_stats_division_filter;
  s.session_stats_game_mode_filter = old.session_stats_game_mode_filter;
  s.suppress_gpu_encoder_warning = old.suppress_gpu_encoder_warning;
  s.enable_logging = old.enable_logging;
  s.collab_display_name = old.collab_display_name;
  s.suppress_p2p_ip_warning = old.suppress_p2p_ip_warning;
  s.disable_auto_open_session_windows = old.disable_auto_open_session_windows;
  // The legacy records have no zoom, theme, code integrity, proxy or game-data fields: their defaults stay.
  out.settings.output_dir = tab.output_dir;
  out.settings.auto_load_latest_replay = tab.auto_load_latest_replay;
  out.settings.next_chart_tab_id = tab.next_chart_tab_id;

  out.records.session_stats = old.session_stats;
  out.records.renderer_options = old.renderer_options;
  // Ids become signed 64-bit keys; a number keeps its value as long as it fits that range.
  for (const auto& [id, config] : tab.chart_configs) out.records.chart_configs[static_cast<std::int64_t>(id)] = config;
  out.records.armor_viewer_defaults = tab.armor_viewer_defaults;
  out.records.stats_dock_state = tab.stats_dock_state;
  out.records.mod_manager_info = tab.mod_manager_info;

  out.player_tracker = old.player_tracker;
  out.sent_replays = old.sent_replays;
  out.replay_sort = tab.replay_sort->copy();
  return out;
}

// Settings and records are assigned inside their existing holders, whereas player_tracker and
// sent_replays replace what the state holds. Handles taken before this call may therefore still
// refer to the old objects, and callers have to build a new context afterwards.
void install_converted_state(ConvertedState converted, state::tab_state::TabState& state) {
  {
    // The inner scopes release each lock before the next is taken, so the two are not held
    // together.
    auto lock = state.settings->write();
    state.settings->value() = std::move(converted.settings);
  }
  {
    auto lock = state.records->write();
    state.records->value() = std::move(converted.records);
  }
  state.player_tracker = std::move(converted.player_tracker);
  state.sent_replays = std::move(converted.sent_replays);
  state.replay_sort->set(converted.replay_sort);
}

// Needs a context made after the converted state was installed, because it marks and writes
// whatever the handles refer to.
std::expected<void, DbError> migrate_legacy_state(const DbPool& pool, const StateContext& context) {
  auto log = krev_core::logging::get("quillhaven::db::migrate_ron");
  log->info("Starting migration from app.ron to SQLite...");
  {
    // The legacy tracker's players exist only in memory: the save writes them all, merged into whatever the
    // tables already hold rather than replacing it.
    std::unique_lock lock(context.handles.player_tracker->lock);
    auto& tracker = context.handles.player_tracker->value;
    // A player with two arenas and three timestamps gets seven marks: one for details, one for
    // notes, two for arenas and three for timestamps.
    for (const auto& [account, player] : tracker.tracked_players) {
      tracker.changes.mark_details(account);
      tracker.changes.mark_notes(account);
      for (const auto arena : player.arena_ids) tracker.changes.mark_arena(account, arena);
      for (const auto& at : player.timestamps) tracker.changes.mark_timestamp(account, at);
    }
    // Raised once for the batch while the lock is still held, so the marks and the new revision
    // become visible together.
    tracker.raise_revision();
  }
  if (auto written = write_app_state(pool, context, true, true); !written) {
    // app.ron stays; until a start migrates it, no save may claim that it was.
    context.may_mark_migration_completed->store(false);
    return written;
  }
  log->info("Migration from app.ron to SQLite completed successfully");
  return {};
}

namespace {

// The main window as the GUI thread last saw it, in screen coordinates: the GUI draws unzoomed, so the
// capture's zoom is 1 and the stored size is the one the window reopens with.
class ReportedGeometry final : public GeometrySource {
 public:
  explicit ReportedGeometry(state::tab_state::TabState& state) : geometry_(state.main_window_geometry) {}
  std::optional<ViewportInfo> main_window() override {
    // One copy serves all four fields, so they come from the same report; before the first report
    // the answer is nullopt.
    auto reported = geometry_->copy();
    if (!reported) return std::nullopt;
    ViewportInfo info;
    info.inner_size = reported->inner_size;
    info.outer_position = reported->outer_position;
    info.fullscreen = reported->fullscreen;
    info.maximized = reported->maximized;
    return info;
  }
  float zoom_factor() override { return 1.0F; }
  // Secondary windows float inside the main one and store their own geometry when they close.
  std::optional<ViewportInfo> viewport(std::uint64_t) override { return std::nullopt; }

 private:
  util::threads::Shared<std::optional<state::tab_state::MainWindowGeometry>> geometry_;
};

}  // namespace

PersistedStateRun start_persisted_state(state::tab_state::TabState& state, state::task::SaveTask& save,
                                        PersistedStateStart options) {
  auto log = krev_core::logging::get("quillhaven::app");
  PersistedStateRun run;
  // Called again after an install, since earlier handles may be tied to replaced objects. Failing
  // to find or read the key file is no error: the protector stays unset and startup goes on.
  auto make_context = [&] {
    auto context = std::make_shared<StateContext>();
    context->handles = state.persisted_handles();
    context->forms = options.forms;
    context->restore_search = options.restore_search;
    if (auto key = cfg::default_credential_key_path()) {
      if (auto protector = cfg::CredentialProtector::from_key_file(*key)) {
        context->protector = std::make_shared<const cfg::CredentialProtector>(std::move(*protector));
      }
    }
    return context;
  };

  auto pool = quillhaven_config::db::open_database_and_migrate(options.database);
  if (!pool) {
    log->error("Failed to open database: {}", pool.error().to_string());
    run.open_error = pool.error();
  }
  if (!state.runtime) state.runtime = quillhaven_config::tables::Runtime::multi_thread(2);
  if (pool) state.db_pool = *pool;
  run.context = make_context();

  // Without a pool the completion test is not run and the legacy path below is taken.
  const bool completed = pool && quillhaven_config::db::is_migration_completed(*pool);
  if (completed) {
    log->info("Loading app state from SQLite");
    // A failed load does not fall back to the legacy file: run.loaded stays false, and
    // hold_saves_after_failed_load runs before the save task can start below.
    if (auto loaded = load_app_state(*pool, *run.context); !loaded) {
      log->error("Failed to load state from SQLite: {}", loaded.error().to_string());
      (void)hold_saves_after_failed_load(*pool, *run.context);
    } else {
      run.loaded = true;
    }
  } else {
    const auto status = pool ? migrate_ron::DatabaseStatus::MigrationPending : migrate_ron::DatabaseStatus::Unavailable;
    bool installed = false;
    // The callback dereferences pool, so it may run only when the status is MigrationPending.
    auto legacy = migrate_ron::load_legacy_state_file(
        options.app_data_dir, status,
        [&](const migrate_ron::LegacyQuillhavenApp& app) -> std::expected<void, std::string> {
          // Install, then context, then write: a context made earlier could hand
          // migrate_legacy_state the tracker that was just replaced. installed is set before the
          // write, so a write that fails does not lead to a second install below.
          install_converted_state(convert_legacy_state(app), state);
          installed = true;
          run.context = make_context();
          auto migrated = migrate_legacy_state(*pool, *run.context);
          if (!migrated) return std::unexpected(migrated.error().to_string());
          return {};
        });
    // Covers a legacy state that was read without the callback running: it is used in memory, and
    // nothing is written to the tables here.
    if (legacy && !installed) {
      install_converted_state(convert_legacy_state(*legacy), state);
      run.context = make_context();
    }
    run.loaded = legacy.has_value();
  }

  if (options.start_saving) start_state_saving(state, save, run.context, options.geometry, options.timing);
  return run;
}

void start_state_saving(state::tab_state::TabState& state, state::task::SaveTask& save,
                        std::shared_ptr<const StateContext> context, std::shared_ptr<GeometrySource> geometry,
                        SaveTaskTiming timing) {
  // With no pool or no context, save is left untouched and the blob import does not run.
  if (!state.db_pool || !context) return;
  // Before the save task exists, so the fold and the read-back never meet a save of the tracker.
  import_player_tracker_blob(*state.db_pool, *state.player_tracker);
  if (!geometry) geometry = std::make_shared<ReportedGeometry>(state);
  save = start_save_task(*state.db_pool, std::move(context), std::move(geometry), timing);
}

}  // namespace quillhaven::db
