/*
 * Builds the table of callables through which construct_app reaches the real system: configuration
 * paths, libcurl, the database, logging and process hardening. Filling the table runs none of the
 * lambdas; construct_app calls them later, in its own order. Some ports leave results for others
 * in one shared block, so the app has to be built before game data can load, and the persisted
 * state loaded before saving starts.
 */
#include "quillhaven/boot/construction/host.hpp"

#include "dovuzeruro/game_params/cache.hpp"
#include "krev_core/log_span.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/boot/startup/crash_log.hpp"
#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/boot/wiring/session_starter.hpp"
#include "quillhaven/db/state.hpp"
#include "quillhaven/db/stored_forms/state_forms.hpp"
#include "quillhaven/task/game_folder/game_folder.hpp"
#include "quillhaven_config/paths.hpp"
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_hardening/mitigations.hpp"
#include "quillhaven_hardening/modules.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace quillhaven::boot::construction {
namespace {

namespace fs = std::filesystem;

// What the ports of one construction share: the wired services and the persisted state's context.
struct HostShared {
  // Stays null until build_default_app has wired the App; start_game_data_load returns at once
  // while it is null.
  std::shared_ptr<wiring::AppServices> services;
  // Kept from the load so that start_saving continues with the same context.
  std::shared_ptr<db::StateContext> context;
};

// hardware_concurrency may report 0 when the count is unknown, so at least two threads are asked
// for: 0 and 1 give 2, 8 gives 8. A standard exception becomes null, which build_default_app
// passes on as a missing App and construct_app turns into a panic.
std::shared_ptr<quillhaven_config::tables::Runtime> make_runtime() {
  try {
    return quillhaven_config::tables::Runtime::multi_thread(std::max(2U, std::thread::hardware_concurrency()));
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

ConstructionPorts host_construction_ports() {
  // The capturing lambdas hold this pointer by value, so the block outlives this function for as
  // long as one of them exists.
  auto shared = std::make_shared<HostShared>();
  ConstructionPorts ports;
  ports.app_data_dir = [] { return quillhaven_config::app_data_dir(); };
  ports.install_tls_provider = [] {
    static std::once_flag once;
    // The static flag limits the global set-up to one run per process, even if several apps are
    // constructed.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  };
  // The window set up its fonts, icon font and styles when it opened.
  ports.build_default_app = [shared] {
    auto state =
        state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
    state->runtime = make_runtime();
    if (!state->runtime) return std::unique_ptr<app::shell::App>();
    auto app = std::make_unique<app::shell::App>(std::move(state));
    // The state pointer was moved into the App, so the runtime is reached through it from here on.
    app->app_runtime = app->state->runtime;
    // The App keeps the services alive through its frame steps; the game data is loaded after the state.
    shared->services = wiring::wire_app_services(*app);
    return app;
  };
  ports.load_persisted_state = [shared](app::shell::App& app) {
    db::PersistedStateStart options;
    options.app_data_dir = quillhaven_config::app_data_dir();
    options.database = quillhaven_config::database_path();
    options.forms = db::stored_forms::state_forms();
    // Loading only reads here; the start_saving port begins the saving later.
    options.start_saving = false;
    // The Search tab runs a pending query when it opens; the saved one waits there like any other request.
    options.restore_search = [&state = *app.state](std::string_view query) -> std::expected<void, std::string> {
      // Parsing serves as a check: the stored request is the query's text, and a query that fails
      // to parse goes back as an error without being stored.
      auto parsed = quillhaven_config::query::parse_query(query, krev_core::Instant::now());
      if (!parsed) return std::unexpected(parsed.error().to_string());
      state.pending_search_request = std::string(query);
      return {};
    };
    // Copied before the options are moved away, because the error report below still needs the
    // path.
    const fs::path database = options.database;
    auto run = db::start_persisted_state(*app.state, app.save, std::move(options));
    shared->context = run.context;
    PersistedLoad load{run.loaded};
    if (run.context) {
      // The context says whether saving is allowed and the report whether it is held, hence the
      // negation.
      load.saving_held = !run.context->saving_allowed->load();
      load.credentials_unopened = run.context->unreadable->copy().credentials_unopened;
    }
    if (run.open_error) load.unopened_database = PersistedLoad::UnopenedDatabase{run.open_error->to_string(), database};
    return load;
  };
  ports.after_load.clear_game_params_caches = [] {
    krev_core::logging::log_span("quillhaven::util::game_params", "clear_all_game_params_caches");
    krev_core::logging::get("quillhaven::util::game_params")->info("Clearing gameparams cache");
    if (auto folder = quillhaven_config::app_data_dir()) dovuzeruro::game_params::clear_all_game_params_caches(*folder);
  };
  // The unnamed flag, true for a restored folder and false for one found on a first run, has no
  // effect here.
  ports.after_load.start_game_data_load = [shared](app::shell::App& app, const fs::path& folder, bool) {
    if (!shared->services) return;
    app.state->background_tasks.push_back(
        task::game_folder::start_game_data_load(*app.state, folder, shared->services->folder));
  };
  ports.after_load.system_locale = [] { return quillhaven_i18n::preferred_system_locale(); };
  ports.after_load.folder_exists = [](const fs::path& folder) {
    std::error_code ec;
    // With an error code, a missing or unreadable path gives false instead of an exception.
    return fs::is_directory(folder, ec);
  };
  ports.proxy = ProxyStartPorts::host();
  ports.apply_gui_preferences = [](app::shell::App& app) {
    std::optional<std::string> locale;
    {
      auto read = app.state->settings->read();
      // Copied out so that the settings lock is released before the locale is switched. A missing
      // or empty locale leaves the current one in place.
      locale = app.state->settings->value().settings.locale;
    }
    if (locale && !locale->empty()) quillhaven_i18n::set_current_locale(*locale);
  };
  ports.panic_log_path = [] { return startup::panic_log_path(); };
  ports.logging.log_directory = [] { return log_directory(); };
  ports.logging.start = [](const fs::path& folder) {
    return krev_core::logging::LogGuard::start(folder, "quillhaven");
  };
  ports.logging.log_mitigation_report = [] {
    const auto* report = quillhaven_hardening::mitigation_report();
    if (!report) return;
    auto log = krev_core::logging::get("quillhaven::app");
    for (const auto& entry : report->entries) {
      log->info("Process mitigation {}: {}", quillhaven_hardening::to_string(entry.policy),
                quillhaven_hardening::to_string(entry.outcome));
    }
  };
  ports.logging.scan_foreign_modules = [] { quillhaven_hardening::scan_foreign_modules(); };
  // This replaces the whole task table, so it must precede the two assignments below, or they
  // would be lost.
  ports.tasks = StartupTaskPorts::host();
  ports.tasks.remove_stale_port_mapping = [](const quillhaven_config::settings::AppSettings& settings) {
    wiring::remove_stale_port_mapping(settings, quillhaven_config::app_data_dir());
  };
  ports.tasks.start_saving = [shared](app::shell::App& app) {
    db::start_state_saving(*app.state, app.save, shared->context);
  };
  return ports;
}

std::unique_ptr<app::shell::App> construct_host_app() { return construct_app(host_construction_ports()); }

}  // namespace quillhaven::boot::construction
