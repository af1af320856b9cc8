/*
 * Connects the update window to the application. wire_update_window installs a per-frame step that
 * owns the ports, watches the configured server address and draws the notice. When the address
 * changes, follow_server rebuilds the check and install actions for it. Restarting goes through
 * restart_ports, which lends the app's launcher and saving functions. The callbacks hold a plain
 * pointer to the app, so the app must outlive them and stay at its address.
 */
#include "quillhaven/ui/update_window/wiring.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/app/frame/exit_save.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/ui/update_window/update_window.hpp"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace quillhaven::ui::update_window {
namespace {

// The update entry follows the server's address: available only while it is set (an allowed one), in a build
// that has a verifying key.
void follow_server(app::shell::App& app, UpdateWindowPorts& ports, const std::string& server, std::string_view key) {
  // Cleared first, so each early return below leaves no action pointing at the previous server.
  app.start_update_check = nullptr;
  ports.check = nullptr;
  ports.install = nullptr;
  if (server.empty() || key.empty()) return;
  if (!self_update::update_server_allowed(server)) {
    krev_core::logging::get("quillhaven::self_update")
        ->warn("the group server's address is neither https nor a loopback address; no update check");
    return;
  }
  auto context = self_update::process_update_context(server);
  context.verifying_key = std::string(key);
  // The context is captured by value, so the action keeps its own server and key. The same
  // function also serves the window's port.
  app.start_update_check = [context] { (void)self_update::start_update_check(context); };
  ports.check = app.start_update_check;
  ports.install = [context](const self_update::Manifest& manifest) {
    (void)self_update::start_update_install(manifest, context);
  };
}

}  // namespace

self_update::RestartPorts restart_ports(app::shell::App& owner) {
  self_update::RestartPorts restart;
  restart.program_path = [] { return self_update::running_program_path(); };
  restart.launcher = owner.launcher;
  restart.save = [raw = &owner] { app::frame::run_save_before_handover(raw->save); };
  restart.resume_saving = [raw = &owner] { app::frame::resume_saving(raw->save); };
  restart.end_saving = [raw = &owner] { raw->shutdown(); };
  // std::_Exit runs no destructors or atexit handlers, so the loggers have to be flushed by hand
  // before it.
  restart.exit = [](int code) {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    std::_Exit(code);
  };
  return restart;
}

void wire_update_window(app::shell::App& app, std::string_view verifying_key) {
  // Read now: once an update renamed the program, the system's link names the ".old" file.
  (void)self_update::running_program_path();
  // Depends on the key alone, so it stays true while no server is set.
  app.self_update_in_build = !verifying_key.empty();
  auto ports = std::make_shared<UpdateWindowPorts>();
  ports->restart = [raw = &app](const std::filesystem::path& replaced) {
    self_update::restart_updated_program(replaced, restart_ports(*raw));
  };
  ports->remove_old = [] { self_update::remove_old_executable([] { return self_update::running_program_path(); }); };
  // Kept inside the step's lambda from frame to frame, which is why that lambda is mutable. first
  // forces one pass through follow_server even when the configured address is empty and so equals
  // the initial server.
  struct Followed {
    bool cleaned_up = false;
    bool first = true;
    std::string server;
  };
  app.steps.show_update_notice = [ports, key = std::string(verifying_key), followed = Followed{}](
                                     app::shell::App& a) mutable {
    if (a.state && a.state->settings) {
      std::optional<std::string> changed;
      {
        // The address is copied out inside this block, so the read lock is released before
        // follow_server runs.
        auto lock = a.state->settings->read();
        const auto& server = a.state->settings->value().settings.group_server_url;
        if (followed.first || server != followed.server) changed = server;
      }
      if (changed) {
        followed.first = false;
        followed.server = std::move(*changed);
        follow_server(a, *ports, followed.server, key);
      }
    }
    ports->gui = a.state ? a.state->gui_context : nullptr;
    show_update_notice(*ports, followed.cleaned_up, self_update::update_window_open());
  };
}

}  // namespace quillhaven::ui::update_window
