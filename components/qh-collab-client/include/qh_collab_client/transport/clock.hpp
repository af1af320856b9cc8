#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qh_collab_client::transport {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;
// A point in time after which a blocking call gives up; none waits without limit.
using Deadline = std::optional<TimePoint>;

// The time source of the session's limits (connect, handshake, heartbeat, command passes). Waiting goes
// through the clock, so a manual clock can drive every limit in tests without real waiting.
class Clock {
 public:
  virtual ~Clock() = default;

  [[nodiscard]] virtual TimePoint now() const = 0;

  // Waits on `cv` (whose mutex `lock` holds) until `ready()` or until `deadline` has passed; the lock is
  // released while waiting, as with std::condition_variable. `ready` runs under the lock and is not called
  // again once it returned true, so it may take what it waited for. Returns its last result.
  virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Deadline deadline,
                          const std::function<bool()>& ready) = 0;

  void sleep_until(TimePoint deadline);
  void sleep_for(Duration duration) { sleep_until(now() + duration); }
  [[nodiscard]] TimePoint after(Duration duration) const { return now() + duration; }
};

// The steady clock of the machine.
class SteadyClock final : public Clock {
 public:
  [[nodiscard]] TimePoint now() const override { return std::chrono::steady_clock::now(); }
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Deadline deadline,
                  const std::function<bool()>& ready) override;
};

// One process-wide steady clock for callers that have none of their own.
[[nodiscard]] std::shared_ptr<Clock> steady_clock();

// A clock that moves only when told to. A wait whose deadline is reached by `advance` wakes at once.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimePoint start = TimePoint{} + std::chrono::hours(1));

  [[nodiscard]] TimePoint now() const override;
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Deadline deadline,
                  const std::function<bool()>& ready) override;

  void advance(Duration duration);
  void set(TimePoint time);

  // The number of waits with a deadline that are in progress; lets a test advance the clock only once the
  // thread it drives has started waiting.
  [[nodiscard]] std::size_t timed_waiters() const;
  // Blocks until at least `count` waits with a deadline are in progress.
  void wait_for_timed_waiters(std::size_t count) const;

 private:
  struct Waiter;
  void fire_due(std::unique_lock<std::mutex> guard);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  TimePoint now_;
  std::vector<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace qh_collab_client::transport
