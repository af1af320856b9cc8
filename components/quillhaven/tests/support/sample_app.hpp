#pragma once
// The App wired with its services on a copy of the sample installation, its game data loaded: the
// set-up of tests that drive the whole program through its frames.

#include "answered_state.hpp"
#include "fake_gui.hpp"
#include "headless_imgui.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qh_test {

// Whether a thread whose name starts with `prefix` (at most 15 characters reach the system) still runs.
inline bool thread_running(std::string_view prefix) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.starts_with(prefix)) return true;
  }
  return false;
}

// Whether the replays folder's watcher thread still runs in this process.
inline bool replay_watcher_running() { return thread_running("background-repl"); }

class SampleApp : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    std::filesystem::copy(qh_test_paths::sample_dir(), install.path(), std::filesystem::copy_options::recursive);
    start_app();
  }

  // Settings of the app under test, before its services start the game-data load.
  virtual void adjust_settings(quillhaven_config::settings::AppSettings& settings) { (void)settings; }

  // A new App on the installation, as a start of the program makes one; the earlier one must be gone.
  void start_app() {
    auto state = answered_state();
    adjust_settings(state->settings->value().settings);
    app = std::make_unique<quillhaven::app::shell::App>(std::move(state));
    app->state->gui_context = fake_gui;
    quillhaven::boot::wiring::AppServicesOptions options;
    options.game_dir = install.path();
    services = quillhaven::boot::wiring::wire_app_services(*app, std::move(options));
    ASSERT_TRUE(frames_until([&] { return quillhaven::data::game_data::loaded_game_data(*app->state).has_value(); }))
        << "the game data was not installed";
    // The load started for the watcher's first look must not be mistaken for the test's.
    ASSERT_TRUE(frames_until([&] { return app->state->background_tasks.empty(); }));
    clear_toasts();
    inside = install.path() / "replays" / qh_test_paths::sample_replays().at(0).filename();
    ASSERT_TRUE(std::filesystem::exists(inside));
  }

  // The replays folder's watcher is a detached thread that ends when the app feeding it goes; waiting for it
  // keeps a test from ending while the watcher still reads a replay. The services close the renderer
  // windows and wait for their playback threads when they go.
  void TearDown() override {
    services.reset();
    app.reset();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((replay_watcher_running() || thread_running("replay-playback")) &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(replay_watcher_running()) << "the replay watcher did not end with the app";
    EXPECT_FALSE(thread_running("replay-playback")) << "a renderer window's playback outlived the app";
  }

  // Runs frames until `done`, for at most 30 seconds.
  bool frames_until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      gui.frame([&] { app->draw(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  void clear_toasts() {
    app->state->toasts->with([](std::vector<quillhaven::state::tab_state::Toast>& toasts) { toasts.clear(); });
  }
  std::vector<std::string> toast_texts() const {
    std::vector<std::string> texts;
    for (const auto& toast : app->state->toasts->copy()) texts.push_back(toast.text);
    return texts;
  }

  HeadlessImGui gui;
  std::shared_ptr<FakeGui> fake_gui = make_fake_gui();
  krev_core::TempDir install;
  // The first sample replay inside the installation's replays folder.
  std::filesystem::path inside;
  std::unique_ptr<quillhaven::app::shell::App> app;
  std::shared_ptr<quillhaven::boot::wiring::AppServices> services;
};

}  // namespace qh_test
