#include "quillhaven/boot/construction/construction.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_core/panic.hpp"
#include "qh_platform/process.hpp"
#include "quillhaven/app/frame_windows/windows.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/armor_common/armor_viewer_state/armor_viewer_state.hpp"
#include "quillhaven/data/session_stats/session_stats.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <spdlog/spdlog.h>

#include <system_error>

namespace quillhaven::boot::construction {
namespace {

namespace fs = std::filesystem;
namespace cfg = quillhaven_config::settings;

void create_storage_folder(const std::optional<fs::path>& folder) {
  if (!folder) return;
  std::error_code ec;
  // A folder made here is the user's alone; one that exists keeps the mode it has.
  if (fs::create_directories(*folder, ec) && !ec) fs::permissions(*folder, fs::perms::owner_all, ec);
}

void report_load(state::tab_state::TabState& state, state::tab_state::Toast::Level level, std::string_view key) {
  auto toast = state::tab_state::Toast::make(level, std::string(quillhaven_i18n::text(key)));
  state.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) { toasts.push_back(std::move(toast)); });
}

// A run without its database would otherwise look like a first start whose changes vanish at exit.
void report_unopened_database(app::shell::App& app, const PersistedLoad::UnopenedDatabase& database) {
  const std::string path = database.path.string();
  app.info.error_message = app::frame_windows::ErrorMessage::from_catalogue(
      "ui.messages.database_open_failed", {{"reason", database.reason}, {"path", path}});
  app.info.show_error_window = true;
}

void apply_loaded_state(app::shell::App& app, const AfterLoadPorts& ports) {
  state::tab_state::TabState& state = *app.state;
  bool clear_caches = false;
  {
    auto write = state.settings->write();
    auto& settings = state.settings->value().settings;
    if (!settings.has_052_game_params_fix) {
      settings.has_052_game_params_fix = true;
      clear_caches = true;
    }
  }
  // Outside the settings lock: the ports may take it.
  if (clear_caches && ports.clear_game_params_caches) ports.clear_game_params_caches();
  // Games stored without a sort key were read first; their keys are derived and the order restored. Only
  // then is the change counted, so a state loaded in order is not saved again for it.
  bool unsorted = false;
  {
    auto read = state.records->read();
    unsorted = !data::session_stats::games_sorted(state.records->value().session_stats);
  }
  if (unsorted) {
    auto write = state.records->write();
    data::session_stats::sort_games(state.records->value().session_stats);
  }
  {
    auto read = state.records->read();
    const auto& defaults = state.records->value().armor_viewer_defaults;
    for (auto& [id, pane] : armor_common::armor_viewer_state::armor_viewer_of(state).panes)
      pane.apply_display_defaults(defaults);
  }
  state::tab_state::adopt_gpu_encoder_warning_setting(state);
  if (ports.refresh_session_ship_names) ports.refresh_session_ship_names(app);

  std::string game_dir;
  {
    auto read = state.settings->read();
    game_dir = state.settings->value().settings.krev_dir;
  }
  if (!game_dir.empty() && ports.start_game_data_load) ports.start_game_data_load(app, game_dir, true);
}

void apply_first_run_defaults(app::shell::App& app, const AfterLoadPorts& ports) {
  state::tab_state::TabState& state = *app.state;
  std::string locale = "en";
  if (ports.system_locale) {
    if (auto system = ports.system_locale()) {
      if (auto code = quillhaven_i18n::normalize_locale(*system)) locale = std::string(*code);
    }
  }
  {
    auto write = state.settings->write();
    state.settings->value().settings.locale = locale;
  }
  const fs::path folder = cfg::AppSettings().krev_dir;
  if (!ports.folder_exists || !ports.folder_exists(folder)) return;
  {
    auto write = state.settings->write();
    state.settings->value().settings.krev_dir = folder.string();
  }
  if (ports.start_game_data_load) ports.start_game_data_load(app, folder, false);
}

void set_startup_window_flags(app::shell::App& app) {
  {
    auto read = app.state->settings->read();
    app.consent = app::frame_windows::consent_windows_at_start(app.state->settings->value().settings);
  }
  app.show_language_selection = app::frame_windows::language_selection_at_start(*app.state->settings);
}

void start_logging(app::shell::App& app, const LoggingPorts& ports) {
  bool enabled = false;
  {
    auto read = app.state->settings->read();
    enabled = app.state->settings->value().settings.enable_logging;
  }
  if (enabled && ports.start) {
    // A guard from an earlier start is dropped first, so its writer has stopped before the new one runs.
    app.log_guard.reset();
    app.log_guard = ports.start(ports.log_directory ? ports.log_directory() : fs::path("."));
  }
  if (ports.log_mitigation_report) ports.log_mitigation_report();
  if (ports.scan_foreign_modules) ports.scan_foreign_modules();
}

}  // namespace

fs::path log_directory() {
  if (auto executable = qh_platform::current_executable_path(); executable && executable->has_parent_path()) {
    return executable->parent_path();
  }
  return ".";
}

std::optional<std::string> read_crash_report(const fs::path& panic_log) {
  std::error_code ec;
  if (!fs::exists(panic_log, ec) || ec) return std::nullopt;
  // A log that cannot be read (a folder in its place, say) shows nothing; start-up goes on.
  auto bytes = krev_core::read_file_bytes(panic_log);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::unique_ptr<app::shell::App> construct_app(const ConstructionPorts& ports) {
  create_storage_folder(ports.app_data_dir ? ports.app_data_dir() : std::nullopt);
  if (ports.install_tls_provider) ports.install_tls_provider();
  if (ports.set_up_gui_context) ports.set_up_gui_context();

  std::unique_ptr<app::shell::App> app = ports.build_default_app ? ports.build_default_app() : nullptr;
  if (!app || !app->state->runtime) krev_core::panic("failed to create the async runtime");

  const PersistedLoad load = ports.load_persisted_state ? ports.load_persisted_state(*app) : PersistedLoad{};
  if (load.saving_held)
    report_load(*app->state, state::tab_state::Toast::Level::Error, "ui.messages.state_load_failed");
  if (load.credentials_unopened)
    report_load(*app->state, state::tab_state::Toast::Level::Warning, "ui.messages.credentials_unopened");
  // The App was built with the records' defaults; nothing has drawn or stored its dock yet.
  app->restore_dock();
  if (load.loaded) {
    apply_loaded_state(*app, ports.after_load);
  } else {
    apply_first_run_defaults(*app, ports.after_load);
  }

  choose_proxy_and_build_clients(*app->state, ports.proxy);
  if (ports.apply_gui_preferences) ports.apply_gui_preferences(*app);
  // In the language just chosen.
  if (load.unopened_database) report_unopened_database(*app, *load.unopened_database);

  if (ports.panic_log_path) {
    app->panic_log = ports.panic_log_path();
    if (auto report = read_crash_report(app->panic_log)) {
      app->info.crash_report = std::move(*report);
      app->info.show_crash_window = true;
    }
  }
  set_startup_window_flags(*app);
  start_logging(*app, ports.logging);

  if (ports.share_render_state) ports.share_render_state(*app);
  run_startup_tasks(*app, ports.tasks);
  return app;
}

}  // namespace quillhaven::boot::construction
