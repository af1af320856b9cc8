#pragma once
// The application object's construction in its fixed order: storage folder, TLS back end, GUI context,
// the default App, the persisted state with its fix-ups or first-run defaults, the proxy and HTTP clients,
// the saved look, the crash report, the start-up windows, logging and the process reports, the shared
// handles, and the start-up tasks. Every outside service is a port so tests can record the order.

#include "krev_core/logging.hpp"
#include "quillhaven/boot/construction/proxy_start.hpp"
#include "quillhaven/boot/construction/startup_tasks.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::boot::construction {

// What the persisted-state step reports.
struct PersistedLoad {
  bool loaded = false;  // from the database or from app.ron
  // A stored state did not load completely: it was backed up and no save of this run may write over it.
  bool saving_held = false;
  // A stored credential did not open with this machine's key; it was kept as stored.
  bool credentials_unopened = false;
  // The database could not be opened: SQLite's reason and the file, which is left as it is. Nothing is saved.
  struct UnopenedDatabase {
    std::string reason;
    std::filesystem::path path;
  };
  std::optional<UnopenedDatabase> unopened_database = std::nullopt;
};

// The fix-ups after a load and the first-run defaults.
struct AfterLoadPorts {
  // Clears every cached game-parameter archive (once, behind has_052_game_params_fix).
  std::function<void()> clear_game_params_caches;
  // Refreshes the ship names of the stored session statistics.
  std::function<void(app::shell::App&)> refresh_session_ship_names;
  // Starts "load-game-data" for the folder and appends its task; `from_saved_settings` is false for the
  // first-run default folder.
  std::function<void(app::shell::App&, const std::filesystem::path& folder, bool from_saved_settings)>
      start_game_data_load;
  // The operating system's locale name, as it reports it.
  std::function<std::optional<std::string>()> system_locale;
  std::function<bool(const std::filesystem::path&)> folder_exists;
};

struct LoggingPorts {
  // The folder of the running executable, "." when it is unknown.
  std::function<std::filesystem::path()> log_directory;
  // Starts the hourly log in that folder; none when it cannot.
  std::function<std::unique_ptr<krev_core::logging::LogGuard>(const std::filesystem::path& folder)> start;
  // Logs "Process mitigation {}: {}" for each entry of the report, when one exists.
  std::function<void()> log_mitigation_report;
  std::function<void()> scan_foreign_modules;
};

struct ConstructionPorts {
  std::function<std::optional<std::filesystem::path>()> app_data_dir;
  // Makes the TLS library's crypto back end ready for the whole process.
  std::function<void()> install_tls_provider;
  // Fonts, icon font, image loaders and the dark and light styles.
  std::function<void()> set_up_gui_context;
  // The App with its default working state, dock and runtime.
  std::function<std::unique_ptr<app::shell::App>()> build_default_app;
  // Opens the database and loads, migrates or creates the persisted state in the App's working state.
  std::function<PersistedLoad(app::shell::App&)> load_persisted_state;
  AfterLoadPorts after_load;
  ProxyStartPorts proxy;
  // The saved zoom factor, theme and language.
  std::function<void(app::shell::App&)> apply_gui_preferences;
  std::function<std::filesystem::path()> panic_log_path;
  LoggingPorts logging;
  // Hands the window's GPU render state to the working state, when the window has one.
  std::function<void(app::shell::App&)> share_render_state;
  StartupTaskPorts tasks;
};

// Builds the App in the order above. Two failures are fatal (a panic, which the panic log keeps for the
// next start): a default App without its async runtime ("failed to create the async runtime"), and a
// Hullforge client that cannot be built.
std::unique_ptr<app::shell::App> construct_app(const ConstructionPorts& ports);

// The folder of the running executable; "." when its path or parent is unknown.
std::filesystem::path log_directory();

// The previous run's panic log, when the file exists and reads; the file stays for the crash window.
std::optional<std::string> read_crash_report(const std::filesystem::path& panic_log);

}  // namespace quillhaven::boot::construction
