// A failure on the GUI thread, through the program's own start: the window closes, the start-up returns
// the panic code and the crash log is on disk for the next start, without waiting for a signal.
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/boot/startup/crash_log.hpp"
#include "quillhaven/boot/startup/startup.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

// Ends the test binary when the start-up has not returned by the deadline: a hung exit would otherwise
// hang the whole run.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!done_changed_.wait_for(lock, limit, [this] { return done_; })) {
            std::fputs("the program did not end after the failure on its GUI thread\n", stderr);
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread thread_;
};

TEST(GuiThreadFailure, EndsTheProgramPromptlyWithItsCrashLog) {
  krev_core::TempDir root;
  const char* previous = std::getenv("APPDATA");
  const std::string kept = previous != nullptr ? previous : "";
  ::setenv("APPDATA", root.path().c_str(), 1);
  fs::create_directories(root.path() / "Quillhaven" / "data");

  auto services = boot::startup::StartupServices::host();
  services.probe_adapters = [] { return std::vector<boot::startup::ProbedAdapter>{}; };
  services.read_window_geometry = [] { return std::optional<boot::startup::SavedWindowGeometry>(); };
  services.read_code_integrity = [] { return std::optional<quillhaven_hardening::CodeIntegrityMode>(); };
  services.apply_mitigations = [](quillhaven_hardening::CodeIntegritySetting,
                                  std::optional<quillhaven_hardening::HardeningSkipReason>) {
    return quillhaven_hardening::MitigationReport{};
  };
  services.choose_render_mode = [](std::string_view) { return boot::startup::RenderMode::CpuRenderer; };
  services.arm_startup_marker = [](std::string_view, boot::startup::RenderMode) {};
  int frames = 0;
  services.run_window = [&frames](const app::shell::WindowOptions& options, const boot::startup::GpuOptions&) {
    app::shell::AppHooks hooks;
    hooks.create_app = [&frames] {
      auto app = std::make_unique<app::shell::App>();
      // A frame step that fails, as a broken lock or a bad value on the GUI thread does.
      app->steps.renderer_windows = [&frames](app::shell::App&) {
        if (++frames == 1) throw std::runtime_error("resource deadlock would occur");
      };
      return app;
    };
    return app::shell::run_app(options, hooks);
  };

  int code = 0;
  {
    const Watchdog watchdog(std::chrono::seconds(60));
    code = boot::startup::run_main({"quillhaven"}, services);
  }
  EXPECT_EQ(code, 101);
  EXPECT_EQ(frames, 1) << "no frame ran after the failing one";

  std::ifstream log(boot::startup::panic_log_path());
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("resource deadlock would occur"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("Backtrace:"), std::string::npos) << text.str();

  if (previous != nullptr) {
    ::setenv("APPDATA", kept.c_str(), 1);
  } else {
    ::unsetenv("APPDATA");
  }
}

}  // namespace
