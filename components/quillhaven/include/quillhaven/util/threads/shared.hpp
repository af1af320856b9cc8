#pragma once
// A value shared between threads: a reference-counted handle to the value and the mutex that guards it.

#include <memory>
#include <mutex>
#include <utility>

namespace quillhaven::util::threads {

// A value type may ask to hear of changes made through `with`: specialise with `enabled`, a `mark` taken
// under the lock before the change, `changed(mark, value)` under the lock after it, and a `notify` run
// once the lock is released.
template <class T>
struct ChangeWatch {
  static constexpr bool enabled = false;
};

template <class T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}

  // Runs `fn` on the value with the lock held and returns its result.
  template <class F>
  decltype(auto) with(F&& fn) {
    if constexpr (!ChangeWatch<T>::enabled) {
      std::lock_guard lock(mutex_);
      return std::forward<F>(fn)(value_);
    } else {
      // Destroyed in reverse: the change is judged under the lock, the notice goes after it is released.
      bool changed = false;
      struct Notify {
        const bool& changed;
        ~Notify() {
          if (changed) ChangeWatch<T>::notify();
        }
      } notify{changed};
      std::lock_guard lock(mutex_);
      struct Judge {
        const T& value;
        decltype(ChangeWatch<T>::mark(std::declval<const T&>())) mark;
        bool& changed;
        ~Judge() { changed = ChangeWatch<T>::changed(mark, value); }
      } judge{value_, ChangeWatch<T>::mark(value_), changed};
      return std::forward<F>(fn)(value_);
    }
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
