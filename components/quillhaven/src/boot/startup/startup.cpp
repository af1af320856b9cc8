/*
 * Takes the program from its command line to a running window and turns the outcome into an exit
 * code. run_main handles the requests that need no window, installs the panic hook and hands over
 * to start, which settles the render mode, arms the startup marker, applies the process
 * mitigations and then runs the window. Disk, adapter and window work goes through the
 * StartupServices callbacks, which host() fills with the real ones. The marker stays until the
 * second frame begins, so a launch that ends sooner is noticed by the next choice of render mode.
 */
#include "quillhaven/boot/startup/startup.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/panic.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_core/try.hpp"
#include "qh_platform/notify.hpp"
#include "qh_platform/process.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/boot/startup/cli.hpp"
#include "quillhaven/boot/startup/crash_log.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/paths.hpp"
#include "quillhaven_config/settings/store.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <png.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

extern const krev_core::EmbeddedFile application_icon[];

namespace quillhaven::boot::startup {
namespace {

namespace fs = std::filesystem;
using qh_platform::NoticeKind;
using qh_platform::notify_user;

constexpr std::pair<int, int> kDefaultInnerSize{600, 400};
constexpr std::pair<int, int> kMinimumInnerSize{400, 300};
// Saved geometry is outside data: a size or position beyond any screen is cut to this many pixels.
constexpr int kLargestCoordinate = 16384;

// Rounds to the nearest integer, halves away from zero (2.5 gives 3), and saturates so that a huge
// saved value cannot overflow the conversion.
int to_int(float value) { return krev_core::saturating_cast<int>(std::round(value)); }

// Resolves symbolic links. A path that cannot be resolved, for instance because it does not exist,
// comes back unchanged, so callers still have to check for existence.
fs::path canonical_or_given(const fs::path& path) {
  std::error_code ec;
  auto canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

// Best effort: a rejected path or a failed removal is dropped silently and startup goes on. The
// file is deleted only after validation, one second later, and through the resolved path that was
// validated rather than the one given.
void finalize_update(const fs::path& replaced, const StartupServices& services) {
  const auto executable = services.executable_path();
  if (!executable) return;
  auto accepted = validate_replaced_executable(*executable, replaced);
  if (!accepted) return;
  services.sleep(std::chrono::seconds(1));
  std::error_code ignored;
  fs::remove(*accepted, ignored);
}

// The GL context's renderer as the one adapter this platform offers.
OfferedAdapter offered_adapter(std::string_view renderer) {
  OfferedAdapter adapter{std::string(renderer), DeviceType::Other, OfferedBackend::Gl, true};
  // A case-sensitive substring match, since renderer strings carry more than the name: one that
  // starts with "llvmpipe (" is typed Cpu, and without a match the type stays Other.
  for (std::string_view software : {"llvmpipe", "softpipe", "lavapipe", "SWR", "Software Rasterizer"}) {
    if (renderer.find(software) != std::string_view::npos) adapter.type = DeviceType::Cpu;
  }
  return adapter;
}

// Returns 0 after a normal run, 1 when the window could not run and 2 when no render configuration
// fits the options. A panic leaves through an exception that run_main handles.
int start(const Cli& cli, const StartupServices& services) {
  auto log = krev_core::logging::get("quillhaven");
  quillhaven_i18n::warm_up_translations();

  app::shell::WindowOptions options = window_options(services.read_window_geometry());
  auto icon = decode_png_rgba(application_icon[0].bytes);
  if (!icon) krev_core::panic("failed to load application icon");
  options.icon = std::move(*icon);

  // A failed probe leaves the list empty and startup continues. The fingerprint is then empty as
  // well, so a mode saved with adapters present does not match and the choice begins at
  // PinnedVulkan.
  std::vector<ProbedAdapter> adapters;
  if (auto probed = services.probe_adapters()) {
    adapters = std::move(*probed);
  } else {
    log->warn("Failed to probe display adapters, falling back to full enumeration: {}", probed.error().to_string());
  }
  const std::string fingerprint = adapter_fingerprint(adapters);

  const auto render_options = RenderCliOptions::from(cli);
  const bool forced = render_options.forces_configuration();
  // Options that force a configuration bypass the saved mode here, and arming is skipped below, so
  // a forced launch does not overwrite the mode remembered for ordinary ones.
  const RenderMode asked = forced ? RenderMode::PinnedVulkan : services.choose_render_mode(fingerprint);
  auto resolved = resolve_render_config(adapters, render_options, asked);
  if (!resolved) {
    notify_user("quillhaven: adapter selection", resolved.error().to_string(), NoticeKind::Error);
    return 2;
  }
  const RenderConfig config = fit_render_config_to_platform(*resolved, adapters, render_options);
  // Must precede run_window, where a driver may take the process down. It records the mode after
  // resolving and fitting, which can differ from the one asked for, so the next step down starts
  // from what was really tried.
  if (!forced) services.arm_startup_marker(fingerprint, config.mode);
  set_active_render_mode(config.mode);
  log->info("Render configuration: mode {}, backends {}, adapter {}", to_string(config.mode),
            debug_string(config.backends), debug_string(config.adapter));

  // Three outcomes are kept apart: a failed read becomes CodeIntegrityUnreadable, a setting that
  // is absent keeps Automatic, and a stored mode is used as it is. The double dereference below
  // unwraps the expected and then the optional.
  quillhaven_hardening::CodeIntegritySetting code_integrity = quillhaven_hardening::CodeIntegrityMode::Automatic;
  if (auto stored = services.read_code_integrity(); !stored) {
    code_integrity = quillhaven_hardening::CodeIntegrityUnreadable{};
  } else if (*stored) {
    code_integrity = **stored;
  }
  // The command-line flag takes precedence over the render mode as the reported reason. Of the
  // modes, only Unpinned skips hardening; "unpinned-hardened" and the CPU renderer do not.
  std::optional<quillhaven_hardening::HardeningSkipReason> skip;
  if (cli.no_hardening) {
    skip = quillhaven_hardening::HardeningSkipReason::NoHardeningFlag;
  } else if (config.mode == RenderMode::Unpinned) {
    skip = quillhaven_hardening::HardeningSkipReason::UnhardenedRenderMode;
  }
  services.apply_mitigations(code_integrity, skip);

  // The window's hooks keep a reference to this object, so it has to outlive run_window.
  GpuOptions gpu;
  apply_render_config(config, gpu);
  options.software_rasteriser = gpu.software_rasteriser;

  auto run = services.run_window(options, gpu);
  if (run) return 0;
  notify_user("quillhaven: startup failed",
              "The app could not start with render mode " + std::string(to_string(config.mode)) + ".\n\n" +
                  run.error() +
                  "\n\nThe next launch will try a safer mode. To choose one now, run with --cpu-renderer or "
                  "--gpu-safe-mode. If those also fail, add --no-hardening, which is the only way to reach the "
                  "software renderer with the process mitigations turned off.",
              NoticeKind::Error);
  const std::string error_line = "Error: " + run.error() + "\n";
  std::fwrite(error_line.data(), 1, error_line.size(), stderr);
  return 1;
}

}  // namespace

// Gives nullopt when the settings cannot be read; window_options then uses its defaults. Size and
// position are optional on their own, so one can be restored without the other.
std::optional<SavedWindowGeometry> read_saved_window_geometry(const fs::path& database) {
  auto stored = quillhaven_config::settings::read_main_window_settings(database);
  if (!stored) return std::nullopt;
  SavedWindowGeometry geometry{std::nullopt, std::nullopt, stored->fullscreen, stored->maximized};
  if (auto size = stored->inner_size_points) geometry.inner_size_points = std::pair((*size)[0], (*size)[1]);
  if (auto position = stored->outer_position_pixels) {
    geometry.outer_position_pixels = std::pair((*position)[0], (*position)[1]);
  }
  return geometry;
}

// A setting that was never stored counts as enabled, but a database that cannot be read leaves
// file logging off. The result is false in both the disabled and the unreadable case.
bool start_logging_if_enabled(const fs::path& database, const fs::path& log_folder) {
  auto stored = quillhaven_config::db::read_setting_blocking_at<bool>(database, "enable_logging");
  if (!stored) return false;
  if (!stored->value_or(true)) return false;
  return krev_core::logging::start_file_logging(log_folder, "quillhaven");
}

// Only a failed database read is an error. An absent setting gives an empty optional, and so does
// a text that does not parse, after a warning; start treats both as Automatic.
std::expected<std::optional<quillhaven_hardening::CodeIntegrityMode>, std::string> read_code_integrity_setting(
    const fs::path& database) {
  constexpr std::string_view kKey = "code_integrity";
  auto stored = quillhaven_config::db::read_setting_blocking_at<std::string>(database, kKey);
  if (!stored) return std::unexpected(stored.error().to_string());
  if (!*stored) return std::optional<quillhaven_hardening::CodeIntegrityMode>();
  auto mode = quillhaven_hardening::parse_code_integrity_mode(**stored);
  if (!mode) quillhaven_config::db::warn_undecodable_setting(kKey, "unknown variant");
  return mode;
}

// Guards the deletion in finalize_update: the file must lie in the executable's own folder, end in
// ".old" and exist. Both paths are resolved first, so a link or ".." cannot make another folder
// look like the same one.
std::expected<fs::path, ReplacedExecutableRejection> validate_replaced_executable(const fs::path& executable,
                                                                                  const fs::path& replaced) {
  using Kind = ReplacedExecutableRejection::Kind;
  const fs::path exe = canonical_or_given(executable);
  const fs::path target = canonical_or_given(replaced);
  if (exe.parent_path() != target.parent_path())
    return std::unexpected(ReplacedExecutableRejection{Kind::OtherFolder, exe, target});
  const fs::path name = target.filename();
  if (name.empty() || name == "..") return std::unexpected(ReplacedExecutableRejection{Kind::BadName, exe, target});
  // A file called just ".old" is rejected here as well, because std::filesystem sees a leading dot
  // as part of the stem and reports no extension.
  if (target.extension() != ".old") return std::unexpected(ReplacedExecutableRejection{Kind::BadName, exe, target});
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing; removing it
  // deletes the link itself.
  if (!fs::exists(fs::symlink_status(target, ec)) || ec) {
    return std::unexpected(ReplacedExecutableRejection{Kind::NotFound, exe, target});
  }
  return target;
}

// Without saved geometry the window opens at 600 by 400 and no position is set.
app::shell::WindowOptions window_options(const std::optional<SavedWindowGeometry>& geometry) {
  app::shell::WindowOptions options;
  options.title = kWindowTitle;
  options.min_width = kMinimumInnerSize.first;
  options.min_height = kMinimumInnerSize.second;
  std::tie(options.width, options.height) = kDefaultInnerSize;
  if (!geometry) return options;
  if (auto size = geometry->inner_size_points) {
    // A saved size of 250.4 by 20000 becomes 400 by 16384. The minimum has to stay below
    // kLargestCoordinate, as std::clamp requires ordered bounds.
    options.width = std::clamp(to_int(size->first), options.min_width, kLargestCoordinate);
    options.height = std::clamp(to_int(size->second), options.min_height, kLargestCoordinate);
  }
  if (auto position = geometry->outer_position_pixels) {
    // Negative coordinates are kept, down to the limit: -120.6 becomes -121 and -20000 becomes
    // -16384.
    options.position = std::pair(std::clamp(to_int(position->first), -kLargestCoordinate, kLargestCoordinate),
                                 std::clamp(to_int(position->second), -kLargestCoordinate, kLargestCoordinate));
  }
  options.fullscreen = geometry->fullscreen;
  // Fullscreen wins when both flags were saved.
  options.maximized = !geometry->fullscreen && geometry->maximized;
  return options;
}

// Uses libpng's simplified API in its required order: begin reads the header, the format is
// chosen, then finish decodes into a buffer sized from both. Errors come back as text.
std::expected<app::shell::Screenshot, std::string> decode_png_rgba(std::string_view png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    return std::unexpected(std::string(image.message));
  }
  // Has to be set before PNG_IMAGE_SIZE, which derives the bytes per pixel from it. libpng
  // converts other colour types to four 8-bit channels.
  image.format = PNG_FORMAT_RGBA;
  // The size is checked before it sizes the buffer.
  if (image.width == 0 || image.height == 0 || image.width > 8192 || image.height > 8192) {
    png_image_free(&image);
    return std::unexpected(std::string("image too large"));
  }
  app::shell::Screenshot out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  // Four bytes per pixel: 32 by 16 needs 2048 bytes, and the largest size let through, 8192 by
  // 8192, needs 268435456, which still fits in 32 bits.
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
    const std::string message = image.message;
    png_image_free(&image);
    return std::unexpected(message);
  }
  return out;
}

// Binds each callback to the real system. Settings are read from the database when a callback
// runs, not when this object is built.
StartupServices StartupServices::host(std::function<void(app::shell::App&)> wire_app, LoadState load_state) {
  StartupServices services;
  services.executable_path = [] { return qh_platform::current_executable_path(); };
  services.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  services.probe_adapters = [] { return probe_display_adapters(); };
  services.read_window_geometry = [] { return read_saved_window_geometry(quillhaven_config::database_path()); };
  services.read_code_integrity = [] { return read_code_integrity_setting(quillhaven_config::database_path()); };
  services.apply_mitigations = [](quillhaven_hardening::CodeIntegritySetting setting,
                                  std::optional<quillhaven_hardening::HardeningSkipReason> skip) {
    return quillhaven_hardening::apply_process_mitigations(setting, skip);
  };
  // The startup:: qualifier reaches the free function; inside this member function the bare name
  // would find the data member of the same name. The marker callback below needs it for the same
  // reason.
  services.choose_render_mode = [](std::string_view fingerprint) { return startup::choose_render_mode(fingerprint); };
  services.arm_startup_marker = [](std::string_view fingerprint, RenderMode mode) {
    startup::arm_startup_marker(fingerprint, mode);
  };
  services.run_window = [wire_app = std::move(wire_app), load_state = std::move(load_state)](
                            const app::shell::WindowOptions& options, const GpuOptions& gpu) {
    app::shell::AppHooks hooks;
    // Runs once the renderer's name is known and offers it as the sole adapter. A refusal from
    // select_adapter is passed back as the error text.
    hooks.accept_renderer = [&gpu](std::string_view renderer) -> std::expected<void, std::string> {
      const OfferedAdapter offered[] = {offered_adapter(renderer)};
      KREV_TRY(gpu.select_adapter(offered, true));
      return {};
    };
    hooks.app_created = [] {
      // Log files go next to the executable, or into the current folder when its path is unknown.
      const auto executable = qh_platform::current_executable_path();
      start_logging_if_enabled(quillhaven_config::database_path(),
                               executable ? executable->parent_path() : fs::path("."));
      // What the application's construction does once logging may run: the mitigation report, then the
      // modules that foreign code brought into the process.
      auto log = krev_core::logging::get("quillhaven::app");
      if (const auto* report = quillhaven_hardening::mitigation_report()) {
        for (const auto& entry : report->entries) {
          log->info("Process mitigation {}: {}", quillhaven_hardening::to_string(entry.policy),
                    quillhaven_hardening::to_string(entry.outcome));
        }
      }
      quillhaven_hardening::scan_foreign_modules();
    };
    // Reaching a second frame means the first one got through, so the launch no longer counts as
    // failed.
    hooks.second_frame_begins = [] { clear_startup_marker_once(); };
    hooks.create_app = [&wire_app, &load_state] {
      // The state is loaded before the application is built, so its start-up choices see the stored settings.
      state::task::SaveTask save;
      // load_state fills the save task while it builds the state, so the task must exist first and
      // is moved into the App afterwards. Without a loader the App receives a null state.
      std::unique_ptr<state::tab_state::TabState> state = load_state ? load_state(save) : nullptr;
      auto app =
          std::make_unique<app::shell::App>(std::move(state), app::shell::AppOptions{.panic_log = panic_log_path()});
      app->save = std::move(save);
      // Runs last, so the wiring sees an App that already holds its state and save task.
      if (wire_app) wire_app(*app);
      return app;
    };
    auto result = app::shell::run_app(options, hooks);
    krev_core::logging::stop_file_logging();  // writes out what the file writer still buffers
    return result;
  };
  return services;
}

// Keeps the host callbacks but swaps run_window for one that uses the caller's App factory. It
// sets no app_created hook, so starting file logging, reporting mitigations and scanning modules
// are left to whoever constructs the App.
StartupServices StartupServices::host_constructing(std::function<std::unique_ptr<app::shell::App>()> construct_app) {
  StartupServices services = host();
  services.run_window = [construct_app = std::move(construct_app)](const app::shell::WindowOptions& options,
                                                                   const GpuOptions& gpu) {
    app::shell::AppHooks hooks;
    hooks.accept_renderer = [&gpu](std::string_view renderer) -> std::expected<void, std::string> {
      const OfferedAdapter offered[] = {offered_adapter(renderer)};
      KREV_TRY(gpu.select_adapter(offered, true));
      return {};
    };
    hooks.second_frame_begins = [] { clear_startup_marker_once(); };
    hooks.create_app = construct_app;
    auto result = app::shell::run_app(options, hooks);
    krev_core::logging::stop_file_logging();  // the App's log guard is gone with it; this ends any other writer
    return result;
  };
  return services;
}

int run_main(const std::vector<std::string>& args, const StartupServices& services) {
  auto invocation = parse_invocation(args);
  if (!invocation) {
    const auto& failure = invocation.error();
    // Kinds other than Error carry text to show rather than a mistake, so they end with 0; a real
    // argument error ends with 2.
    if (failure.kind != ParseFailure::Kind::Error) {
      notify_user("quillhaven", failure.message, NoticeKind::Information);
      return 0;
    }
    notify_user("quillhaven: argument error", failure.message, NoticeKind::Error);
    return 2;
  }
  Cli cli;
  if (std::holds_alternative<Invocation::ListGpus>(invocation->value)) {
    auto probed = services.probe_adapters();
    const std::string text = probed
                                 ? format_adapter_list(*probed)
                                 : "Failed to read the display adapter registry: " + probed.error().to_string() + "\n";
    notify_user("quillhaven: display adapters", text, probed ? NoticeKind::Information : NoticeKind::Error);
    return probed ? 0 : 1;
  }
  // After finishing an update the program starts normally with default options, since this
  // invocation carries no Cli of its own.
  if (const auto* update = std::get_if<Invocation::FinalizeUpdate>(&invocation->value)) {
    finalize_update(update->replaced, services);
  } else {
    cli = std::get<Invocation::Run>(invocation->value).cli;
  }

  // Installed before start, so a panic during startup already reaches the crash log. The calling
  // thread's id is handed over here, which ties this call to the thread that runs the window.
  install_panic_hook(std::this_thread::get_id());
  krev_core::route_terminate_to_panic_hook();
  try {
    return start(cli, services);
  } catch (const krev_core::Panic&) {
    return 101;  // the hook has written the crash log
  } catch (const std::exception& e) {
    // An ordinary exception has not been through the hook, so it is passed on by hand. The
    // recorded location is this handler, not the place of the throw.
    krev_core::run_panic_hook(
        krev_core::PanicInfo{std::source_location::current(), e.what(), std::this_thread::get_id()});
    return 101;
  }
}

}  // namespace quillhaven::boot::startup
