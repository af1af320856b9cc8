#pragma once
// The program's start: command line, self-update finishing, panic hook, translations, window
// geometry, adapter probe, render configuration with its start-up marker, hardening, and the window.

#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/boot/startup/adapters.hpp"
#include "quillhaven/boot/startup/render_config.hpp"
#include "quillhaven/util/version/version.hpp"
#include "quillhaven_hardening/mitigations.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven::app::shell {
class App;
}
namespace quillhaven::state::tab_state {
class TabState;
}
namespace quillhaven::state::task {
struct SaveTask;
}

namespace quillhaven::boot::startup {

inline constexpr const char* kWindowTitle = quillhaven::util::version::WINDOW_TITLE;
inline constexpr const char* kApplicationName = "Quillhaven";

// The saved geometry of the main window (the "Main" entry of the setting window_sizes).
struct SavedWindowGeometry {
  std::optional<std::pair<float, float>> inner_size_points;
  std::optional<std::pair<float, float>> outer_position_pixels;
  bool fullscreen = false;
  bool maximized = false;
};

// Why a replaced executable is not deleted.
struct ReplacedExecutableRejection {
  enum class Kind { OtherFolder, BadName, NotFound };
  Kind kind = Kind::NotFound;
  std::filesystem::path executable;
  std::filesystem::path replaced;
};

// The canonical path of a replaced executable that may be deleted: beside the running executable,
// a real name (not ".."), the extension "old", and readable metadata.
[[nodiscard]] std::expected<std::filesystem::path, ReplacedExecutableRejection> validate_replaced_executable(
    const std::filesystem::path& executable, const std::filesystem::path& replaced);

// The two settings start-up reads before any runtime exists. Geometry: the "Main" entry of
// window_sizes, none on every failure. Code integrity: none when the file, the row or a readable value
// is missing (an unknown name is logged); an error when the database cannot be opened.
std::optional<SavedWindowGeometry> read_saved_window_geometry(const std::filesystem::path& database);
[[nodiscard]] std::expected<std::optional<quillhaven_hardening::CodeIntegrityMode>, std::string>
read_code_integrity_setting(const std::filesystem::path& database);

// Everything start-up asks of the world, so tests can stand in for it.
struct StartupServices {
  std::function<std::optional<std::filesystem::path>()> executable_path;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::expected<std::vector<ProbedAdapter>, RegistryError>()> probe_adapters;
  // The settings read before any runtime exists (read_setting_blocking): the main window's geometry,
  // and the code-integrity mode (none: no value; an error: the database could not be read).
  std::function<std::optional<SavedWindowGeometry>()> read_window_geometry;
  std::function<std::expected<std::optional<quillhaven_hardening::CodeIntegrityMode>, std::string>()>
      read_code_integrity;
  std::function<quillhaven_hardening::MitigationReport(quillhaven_hardening::CodeIntegritySetting,
                                                       std::optional<quillhaven_hardening::HardeningSkipReason>)>
      apply_mitigations;
  std::function<RenderMode(std::string_view adapter_fingerprint)> choose_render_mode;
  std::function<void(std::string_view adapter_fingerprint, RenderMode mode)> arm_startup_marker;
  // Opens the window and runs it until it closes; the failure text when it cannot start.
  std::function<std::expected<void, std::string>(const app::shell::WindowOptions&, const GpuOptions&)> run_window;

  // Builds the working state with its persisted state loaded, and starts its save task; without it the
  // application starts from defaults and saves nothing.
  using LoadState = std::function<std::unique_ptr<state::tab_state::TabState>(state::task::SaveTask&)>;
  // This host's services; `wire_app` fills in the application's features once it is built.
  static StartupServices host(std::function<void(app::shell::App&)> wire_app = {}, LoadState load_state = {});
  // This host's services with the application built by `construct_app`, which also starts logging and
  // logs the process reports in its own order.
  static StartupServices host_constructing(std::function<std::unique_ptr<app::shell::App>()> construct_app);
};

// The whole start-up; returns the process exit code (0, 1, 2, or 101 for a panic on the main thread).
int run_main(const std::vector<std::string>& args, const StartupServices& services);

// The window options of the saved geometry: 600 x 400 without one, at least 400 x 300.
app::shell::WindowOptions window_options(const std::optional<SavedWindowGeometry>& geometry);

// Starts the hourly log files "quillhaven.log.<date>-<hour>" in `log_folder` when the setting `enable_logging`
// of the database at `database` is on (also when it was never stored: it defaults to on). Returns whether
// logging runs; an unreadable setting or folder leaves it off, silently.
bool start_logging_if_enabled(const std::filesystem::path& database, const std::filesystem::path& log_folder);

// Decodes a PNG image into RGBA pixels.
[[nodiscard]] std::expected<app::shell::Screenshot, std::string> decode_png_rgba(std::string_view png);

}  // namespace quillhaven::boot::startup
