#pragma once
// The save task as the application holds it, so the persisted state's writer can hand it over without
// knowing the frame that ends it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "quillhaven/util/ui_channel/ui_channel.hpp"

namespace quillhaven::state::task {

// Saves asked of a running save task out of its schedule. A save that the asker waits for holds every later
// save until it is released: another program may be reading the database meanwhile (a restart into an
// update), and if that program never starts, this one goes on saving.
class SaveRequests {
 public:
  // Asks for one save now and waits at most `limit` for it; whether it was done in time. Later saves are
  // held from now until release().
  [[nodiscard]] bool save_and_hold(std::chrono::nanoseconds limit);
  // Lets the task save on its schedule again.
  void release();

  // The task's side: the request to answer (none when no save is asked for), the end of the save made for
  // it, and whether the task's own saves wait.
  [[nodiscard]] std::optional<std::uint64_t> pending() const;
  void answered(std::uint64_t request);
  [[nodiscard]] bool held() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t asked_ = 0;
  std::uint64_t answered_ = 0;
  bool held_ = false;
};

// Why the latest save could not be written: the window says it until a save is.
struct SaveFailure {
  bool disk_full = false;  // the database's disk had no room for it
  std::string reason;      // the database's own text
  friend bool operator==(const SaveFailure&, const SaveFailure&) = default;
};

// The outcome of the save task's latest save, shared with the window, which repaints when what it says changes
// (a save fails on the save thread while the window waits for input).
class SaveStatus {
 public:
  void set_wake_context(util::ui_channel::GuiHandle gui);
  void failed(SaveFailure failure);
  void saved();
  [[nodiscard]] std::optional<SaveFailure> failure() const;

 private:
  void wake(util::ui_channel::GuiHandle gui) const;

  mutable std::mutex mutex_;
  std::optional<SaveFailure> failure_;
  util::ui_channel::GuiHandle gui_;
};

// The sending end of the save task's shutdown signal and its join handle. A save task that throws
// reports the exception through the handle. The handle comes from a promise or packaged task (never
// std::async, whose handle would block when released). `requests` is shared with the task; none when the
// task takes no requests.
struct SaveTask {
  std::optional<std::promise<void>> shutdown;
  std::optional<std::future<void>> task;
  std::shared_ptr<SaveRequests> requests;
  // The outcome of the task's latest save; none when the task keeps none.
  std::shared_ptr<SaveStatus> status;
};

}  // namespace quillhaven::state::task
