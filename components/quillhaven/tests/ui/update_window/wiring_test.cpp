// The update window's program wiring: the File menu's entry follows the server's address, in a build with a
// verifying key.
#include "quillhaven/ui/update_window/wiring.hpp"

#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/integrations/self_update/self_update.hpp"

#include "krev_core/temp_dir.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace quillhaven::ui::update_window {
namespace {

TEST(UpdateWindowWiring, EntryAvailableOnlyWithAnAllowedServerInABuildWithAKey) {
  integrations::self_update::update_window_open() = false;  // the step then draws nothing
  struct Case {
    const char* server;
    bool available;
  };
  const Case cases[] = {
      {"", false},
      {"https://clan.example", true},
      {"http://clan.example", false},  // plain http only to this machine
      {"http://127.0.0.1:8080", true},
      {"ftp://clan.example", false},
      {"", false},  // cleared again
  };
  // A key that no build is configured with, and none: the entry follows the key it was wired with, not the
  // build's.
  for (const std::string& key : {std::string(64, 'a'), std::string()}) {
    app::shell::App app;
    wire_update_window(app, key);
    ASSERT_TRUE(app.steps.show_update_notice);
    EXPECT_EQ(app.self_update_in_build, !key.empty());
    for (const auto& c : cases) {
      {
        auto lock = app.state->settings->write();
        app.state->settings->value().settings.group_server_url = c.server;
      }
      app.steps.show_update_notice(app);
      EXPECT_EQ(static_cast<bool>(app.start_update_check), c.available && !key.empty())
          << c.server << " / key " << key.size();
    }
  }
  // Left to itself, the program wires the build's own key.
  app::shell::App app;
  wire_update_window(app);
  EXPECT_EQ(app.self_update_in_build, !integrations::self_update::UPDATE_VERIFYING_KEY.empty());
}

// A save task that answers each save asked of it until its shutdown signal.
struct AnsweringSaveTask {
  std::atomic<int> saves{0};
  std::thread thread;
  explicit AnsweringSaveTask(state::task::SaveTask& save) {
    std::promise<void> shutdown;
    std::promise<void> done;
    save.task = done.get_future();
    save.requests = std::make_shared<state::task::SaveRequests>();
    thread =
        std::thread([this, signal = shutdown.get_future(), done = std::move(done), requests = save.requests]() mutable {
          while (signal.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            if (const auto request = requests->pending()) {
              ++saves;
              requests->answered(*request);
            }
            std::this_thread::yield();
          }
          done.set_value();
        });
    save.shutdown = std::move(shutdown);
  }
  ~AnsweringSaveTask() {
    if (thread.joinable()) thread.join();
  }
};

struct RefusingLauncher final : app::frame_windows::ProcessLauncher {
  std::expected<void, std::string> launch(const std::filesystem::path&, std::span<const std::string>,
                                          std::span<const std::string>) override {
    return std::unexpected("Exec format error");
  }
};

TEST(UpdateWindowWiring, ARestartWhoseProgramDoesNotStartLeavesTheSaveTaskRunning) {
  app::shell::App app;
  AnsweringSaveTask task(app.save);
  app.launcher = std::make_shared<RefusingLauncher>();
  krev_core::TempDir home{"qh-update-wiring"};
  const auto program = home.path() / "quillhaven.exe";
  std::ofstream(program) << "#!/bin/sh\n";
  std::filesystem::permissions(program, std::filesystem::perms(0755));
  integrations::self_update::SelfUpdateSlot slot;

  auto ports = restart_ports(app);
  ports.state = &slot;
  ports.program_path = [&]() -> std::expected<std::filesystem::path, std::string> { return program; };
  integrations::self_update::restart_updated_program(program.string() + ".old", ports);

  EXPECT_TRUE(std::holds_alternative<integrations::self_update::UpdateState::Failed>(slot.copy().value));
  EXPECT_EQ(task.saves.load(), 1) << "saved once before the start";
  EXPECT_TRUE(app.save.shutdown.has_value()) << "the save task was not ended";
  EXPECT_TRUE(app.save.task && app.save.task->wait_for(std::chrono::seconds(0)) == std::future_status::timeout);
  EXPECT_FALSE(app.save.requests->held()) << "it saves on its schedule again";

  app.shutdown();
  EXPECT_FALSE(app.save.task.has_value());
}

}  // namespace
}  // namespace quillhaven::ui::update_window
