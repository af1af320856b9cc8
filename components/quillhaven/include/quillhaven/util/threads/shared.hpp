#pragma once
// A value shared between threads: a reference-counted handle to the value and the mutex that guards it.

#include <memory>
#include <mutex>
#include <utility>

namespace quillhaven::util::threads {

template <class T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}

  // Runs `fn` on the value with the lock held and returns its result.
  template <class F>
  decltype(auto) with(F&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(fn)(value_);
  }
  template <class F>
  decltype(auto) with(F&& fn) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(fn)(std::as_const(value_));
  }
  T copy() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

template <class T>
using Shared = std::shared_ptr<Locked<T>>;

template <class T>
Shared<T> make_shared_locked(T value = T{}) {
  return std::make_shared<Locked<T>>(std::move(value));
}

}  // namespace quillhaven::util::threads
