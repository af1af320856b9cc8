/*
 * Gives the tests a tab state, a recording GUI and a bounded wait. `make_state` puts the GUI into
 * the state, so repaint requests made through the state's context can be checked. `set_krev_dir`
 * changes the setting under its write lock, and `eventually` waits for work on other threads.
 */
#pragma once
// Test helpers: a working state, a GUI that records repaint requests, and waiting with a time limit.

#include "quillhaven/task/game_folder/game_folder.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillhaven::task::game_folder::test {

class RecordingGui final : public util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override {
    // Requests can come from other threads while a test reads the records, so each access takes
    // the mutex.
    std::lock_guard lock(mutex_);
    ++now_;
  }
  void request_repaint_after(std::chrono::nanoseconds delay, std::source_location) override {
    std::lock_guard lock(mutex_);
    delayed_.push_back(delay);
  }
  int now() const {
    std::lock_guard lock(mutex_);
    return now_;
  }
  // Returns a copy, which stays stable while further requests arrive.
  std::vector<std::chrono::nanoseconds> delayed() const {
    std::lock_guard lock(mutex_);
    return delayed_;
  }

 private:
  mutable std::mutex mutex_;
  int now_ = 0;
  std::vector<std::chrono::nanoseconds> delayed_;
};

inline std::unique_ptr<state::tab_state::TabState> make_state(const std::shared_ptr<RecordingGui>& gui) {
  auto state = state::tab_state::TabState::create([] {
    return std::expected<std::shared_ptr<state::tab_state::HullforgeClient>, std::string>(
        std::make_shared<state::tab_state::HullforgeClient>());
  });
  state->gui_context = gui;
  return state;
}

inline void set_krev_dir(state::tab_state::TabState& state, std::string dir) {
  auto lock = state.settings->write();
  state.settings->value().settings.krev_dir = std::move(dir);
}

// Polls `done` for up to five seconds.
inline bool eventually(const std::function<bool()>& done) {
  // 500 rounds of 10 ms make the limit; time spent in `done` comes on top.
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace quillhaven::task::game_folder::test
