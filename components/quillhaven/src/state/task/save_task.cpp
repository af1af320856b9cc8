/*
 * Passes save requests from waiting callers to a saver as rising ticket numbers, and keeps the
 * latest save failure for the UI. A caller blocks until its ticket is answered, while the saver
 * polls `pending` and reports back through `answered`. Each class guards its state with its own
 * mutex and wakes others after unlocking.
 */
#include "quillhaven/state/task/save_task.hpp"

namespace quillhaven::state::task {

bool SaveRequests::save_and_hold(std::chrono::nanoseconds limit) {
  std::unique_lock lock(mutex_);
  held_ = true;
  // With tickets 1 and 2 open, `pending` gives 2, and `answered(2)` frees both callers. On timeout
  // this returns false and the hold stays until `release`.
  const std::uint64_t ticket = ++asked_;
  return changed_.wait_for(lock, limit, [&] { return answered_ >= ticket; });
}

void SaveRequests::release() {
  std::lock_guard lock(mutex_);
  held_ = false;
}

std::optional<std::uint64_t> SaveRequests::pending() const {
  std::lock_guard lock(mutex_);
  if (asked_ == answered_) return std::nullopt;
  return asked_;
}

void SaveRequests::answered(std::uint64_t request) {
  {
    std::lock_guard lock(mutex_);
    // A request made while that save ran is still owed a save of its own.
    if (request > answered_) answered_ = request;
  }
  changed_.notify_all();
}

bool SaveRequests::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void SaveStatus::set_wake_context(util::ui_channel::GuiHandle gui) {
  std::lock_guard lock(mutex_);
  gui_ = std::move(gui);
}

void SaveStatus::failed(SaveFailure failure) {
  util::ui_channel::GuiHandle gui;
  {
    std::lock_guard lock(mutex_);
    // Repeating the same failure causes no further repaint.
    if (failure_ == failure) return;
    failure_ = std::move(failure);
    gui = gui_;
  }
  wake(std::move(gui));
}

void SaveStatus::saved() {
  util::ui_channel::GuiHandle gui;
  {
    std::lock_guard lock(mutex_);
    if (!failure_) return;
    failure_.reset();
    gui = gui_;
  }
  wake(std::move(gui));
}

void SaveStatus::wake(util::ui_channel::GuiHandle gui) const {
  if (gui) gui->request_repaint(std::source_location::current());
}

std::optional<SaveFailure> SaveStatus::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace quillhaven::state::task
