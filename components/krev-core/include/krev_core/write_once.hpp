#pragma once
// A process-wide cell written at most once: the first value stays, later ones are dropped. Readers
// see either nothing or the complete value, without a lock once it is set.

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace krev_core {

template <typename T>
class WriteOnce {
 public:
  // Stores the value when the cell is empty; returns whether it was stored.
  bool set(T value) {
    std::lock_guard lock(write_mutex_);
    if (ready_.load(std::memory_order_acquire)) return false;
    value_.emplace(std::move(value));
    ready_.store(true, std::memory_order_release);
    return true;
  }
  // The stored value, or null while the cell is empty.
  const T* get() const { return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

 private:
  std::mutex write_mutex_;
  std::atomic<bool> ready_{false};
  std::optional<T> value_;
};

}  // namespace krev_core
