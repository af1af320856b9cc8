/*
 * Provides waiting against a clock, either the real steady clock or one moved by hand. Callers
 * wait with their own mutex, condition variable and predicate, and the result tells whether the
 * predicate held. The manual clock lists its timed waiters; advance and set change the time, mark
 * the due waiters as fired and wake them. A waiter does not return while such a wake still uses
 * its mutex or condition variable.
 */
#include "qh_collab_client/transport/clock.hpp"

#include <algorithm>
#include <atomic>

namespace qh_collab_client::transport {

// The predicate is always false, so notifications and spurious wakes don't end the sleep; only the
// deadline does.
void Clock::sleep_until(TimePoint deadline) {
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  wait_until(lock, cv, deadline, [] { return false; });
}

bool SteadyClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Deadline deadline,
                             const std::function<bool()>& ready) {
  if (!deadline) {
    cv.wait(lock, ready);
    return true;
  }
  return cv.wait_until(lock, *deadline, ready);
}

std::shared_ptr<Clock> steady_clock() {
  static const auto clock = std::make_shared<SteadyClock>();
  return clock;
}

// Points at the caller's mutex and condition variable, which are sure to exist only until that
// caller's wait_until returns.
struct ManualClock::Waiter {
  std::mutex* mutex = nullptr;
  std::condition_variable* cv = nullptr;
  TimePoint deadline;
  std::atomic<bool> fired{false};
  // advance() is about to touch mutex and cv; the waiter may not return before it is done.
  int notifying = 0;
};

ManualClock::ManualClock(TimePoint start) : now_(start) {}

TimePoint ManualClock::now() const {
  std::lock_guard guard(mutex_);
  return now_;
}

bool ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Deadline deadline,
                             const std::function<bool()>& ready) {
  if (!deadline) {
    // A wait without a deadline is not registered, so moving the clock neither wakes nor counts
    // it.
    cv.wait(lock, ready);
    return true;
  }
  auto waiter = std::make_shared<Waiter>();
  waiter->mutex = lock.mutex();
  waiter->cv = &cv;
  waiter->deadline = *deadline;
  {
    // Lock order: the caller's mutex, then the clock's.
    std::lock_guard guard(mutex_);
    if (now_ >= *deadline) {
      waiter->fired = true;  // still looks at ready() once
    } else {
      waiters_.push_back(waiter);
      changed_.notify_all();
    }
  }
  bool done = false;
  // The predicate is tested before fired, so a condition that holds when the deadline passes still
  // returns true.
  while (!(done = ready()) && !waiter->fired.load()) {
    cv.wait(lock);
  }
  // advance() locks the caller's mutex before it notifies, so it must be released while unregistering.
  lock.unlock();
  {
    std::unique_lock guard(mutex_);
    std::erase(waiters_, waiter);
    changed_.notify_all();
    changed_.wait(guard, [&] { return waiter->notifying == 0; });
  }
  lock.lock();
  return done;
}

void ManualClock::advance(Duration duration) {
  std::unique_lock guard(mutex_);
  now_ += duration;
  fire_due(std::move(guard));
}

// Time may also go backwards here; waiters that have already fired stay fired.
void ManualClock::set(TimePoint time) {
  std::unique_lock guard(mutex_);
  now_ = time;
  fire_due(std::move(guard));
}

// Enters with the clock's mutex held. With waiters due at 5 and 20, a move from 0 to 10 fires only
// the first.
void ManualClock::fire_due(std::unique_lock<std::mutex> guard) {
  std::vector<std::shared_ptr<Waiter>> due;
  for (const auto& waiter : waiters_) {
    if (!waiter->fired && waiter->deadline <= now_) {
      waiter->fired = true;
      ++waiter->notifying;
      due.push_back(waiter);
    }
  }
  // Released before a waiter's mutex is taken, because wait_until locks in the opposite order and
  // the two could deadlock. For the same reason, whoever moves the clock must not hold a waiter's
  // mutex.
  guard.unlock();
  for (const auto& waiter : due) {
    // Taking the waiter's mutex orders this wake after its check of `fired`, so it cannot be lost.
    { std::lock_guard waiter_guard(*waiter->mutex); }
    waiter->cv->notify_all();
  }
  guard.lock();
  for (const auto& waiter : due) {
    --waiter->notifying;
  }
  changed_.notify_all();
}

// Fired waiters may still be in the list until their threads wake and unregister, so they are left
// out of the count.
std::size_t ManualClock::timed_waiters() const {
  std::lock_guard guard(mutex_);
  return static_cast<std::size_t>(
      std::count_if(waiters_.begin(), waiters_.end(), [](const auto& waiter) { return !waiter->fired; }));
}

// Blocks until at least count waits are pending, so that a following advance finds them
// registered.
void ManualClock::wait_for_timed_waiters(std::size_t count) const {
  std::unique_lock guard(mutex_);
  changed_.wait(guard, [&] {
    return static_cast<std::size_t>(std::count_if(waiters_.begin(), waiters_.end(),
                                                  [](const auto& waiter) { return !waiter->fired; })) >= count;
  });
}

}  // namespace qh_collab_client::transport
