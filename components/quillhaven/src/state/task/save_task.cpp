#include "quillhaven/state/task/save_task.hpp"

namespace quillhaven::state::task {

bool SaveRequests::save_and_hold(std::chrono::nanoseconds limit) {
  std::unique_lock lock(mutex_);
  held_ = true;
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

void SaveStatus::failed(SaveFailure failure) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(failure);
}

void SaveStatus::saved() {
  std::lock_guard lock(mutex_);
  failure_.reset();
}

std::optional<SaveFailure> SaveStatus::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace quillhaven::state::task
