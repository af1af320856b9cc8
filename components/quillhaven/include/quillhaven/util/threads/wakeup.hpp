#pragma once
// A wake-up signal for one waiting task. A notification given while nobody waits is kept as one
// permit, so a wake-up between two waits is never lost and several of them count once.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace quillhaven::util::threads {

class Wakeup {
 public:
  void notify_one() {
    {
      std::lock_guard lock(mutex_);
      permit_ = true;
    }
    cv_.notify_one();
  }

  // True when woken (the permit is used up), false when the time-out passed first.
  bool wait_for(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [&] { return permit_; })) return false;
    permit_ = false;
    return true;
  }

  // Takes the permit without waiting.
  bool try_take() {
    std::lock_guard lock(mutex_);
    return std::exchange(permit_, false);
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool permit_ = false;
};

}  // namespace quillhaven::util::threads
