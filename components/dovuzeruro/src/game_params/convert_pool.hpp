#pragma once
// The threads that check and convert a large parameter cache, and free what they made. The model export
// runs its texture jobs on them as well.

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "dovuzeruro/game_params/types.hpp"
#include "krev_core/panic.hpp"
#include "krev_core/processors.hpp"

namespace dovuzeruro::game_params::detail {

// Threads beyond the usable processors would also spread the records over more allocator heaps.
using krev_core::usable_processors;

// Uses of the pool under way, whether it has started and whether it is going: they outlive the pool,
// since statics destroyed after it at exit may still drop a loaded list.
extern std::atomic<std::size_t> pool_uses;
extern std::atomic<bool> pool_started;
extern std::atomic<bool> pool_stopping;

// Threads kept for the life of the program: fresh threads would start with empty allocator heaps and
// pay for new pages on every load.
class ConvertPool {
 public:
  // Job `part` of a run, told who runs it: 0 for the calling thread, 1 to workers() for the workers.
  using Job = std::function<void(std::size_t part, unsigned worker)>;
  using WorkerJob = std::function<void(unsigned worker)>;

  // The pool for the scope of one use, or none once exit is destroying it. A use that has nothing
  // to do with threads that were never started does not start them.
  class Use {
   public:
    enum class Start { yes, no };
    explicit Use(Start start = Start::yes) {
      pool_uses.fetch_add(1);
      if (!pool_stopping.load() && (start == Start::yes || pool_started.load())) pool_ = &shared();
    }
    ~Use() {
      if (pool_uses.fetch_sub(1) == 1 && pool_stopping.load()) pool_uses.notify_all();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    explicit operator bool() const { return pool_ != nullptr; }
    ConvertPool* operator->() const { return pool_; }

   private:
    ConvertPool* pool_ = nullptr;
  };

  unsigned workers() const { return static_cast<unsigned>(workers_.size()); }

  // Runs `job(0)` to `job(parts - 1)` on the workers while the calling thread runs `own`, then
  // helps with the jobs; returns when all are done and rethrows the first failure. It waits for
  // jobs, not for workers: on a busy machine a worker that wakes late finds nothing left. A second
  // caller meanwhile, a job among them, runs `own` and its jobs alone.
  void run(std::size_t parts, const Job& job, const std::function<void()>& own) {
    if (busy_.exchange(true, std::memory_order_acquire)) {
      own();
      for (std::size_t k = 0; k < parts; ++k) job(k, 0);
      return;
    }
    const Idle idle{busy_};
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(mutex_);
      generation = ++generation_ & 0xFFFFFFFF;
      job_ = &job;
      parts_ = parts;
      finished_ = 0;
      failure_ = nullptr;
      next_.store(generation << 32, std::memory_order_release);
    }
    wake_.notify_all();
    std::exception_ptr own_failure;
    try {
      own();
    } catch (...) {
      own_failure = std::current_exception();
    }
    work(generation, &job, parts, 0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return finished_ == parts_; });
    job_ = nullptr;
    if (own_failure) std::rethrow_exception(own_failure);
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

  // Offers `job(worker)` once to each worker while the calling thread runs `own`, then waits for the
  // workers that took it; one that wakes later does not run it. Neither may throw. While another run
  // holds the workers only `own` runs.
  void each(const WorkerJob& job, const std::function<void()>& own) noexcept {
    if (busy_.exchange(true, std::memory_order_acquire)) {
      own();
      return;
    }
    const Idle idle{busy_};
    {
      std::lock_guard lock(mutex_);
      const std::uint64_t generation = ++generation_ & 0xFFFFFFFF;
      each_ = &job;
      taken_ = 0;
      parts_ = 0;
      next_.store(generation << 32, std::memory_order_release);
    }
    wake_.notify_all();
    own();
    std::unique_lock lock(mutex_);
    each_ = nullptr;
    done_.wait(lock, [&] { return taken_ == 0; });
  }

  // Which thread converted each block of one of the last few large loads, found by the list's place
  // and length. A list dropped without release leaves only a stale entry, and one that matches a list
  // it does not describe only moves frees to other threads: every block is freed once either way.
  void remember(const Param* data, std::size_t size, std::vector<std::uint8_t> owners) {
    std::lock_guard lock(records_mutex_);
    records_[next_record_] = Record{data, size, std::move(owners)};
    next_record_ = (next_record_ + 1) % records_.size();
  }
  std::optional<std::vector<std::uint8_t>> take(const Param* data, std::size_t size) {
    std::lock_guard lock(records_mutex_);
    for (Record& r : records_) {
      if (r.data == data && r.size == size && data != nullptr) {
        r.data = nullptr;
        return std::move(r.owners);
      }
    }
    return std::nullopt;
  }

  ~ConvertPool() {
    pool_stopping.store(true);
    for (std::size_t uses = pool_uses.load(); uses != 0; uses = pool_uses.load()) pool_uses.wait(uses);
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    workers_.clear();
  }

 private:
  struct Idle {
    std::atomic<bool>& busy;
    ~Idle() { busy.store(false, std::memory_order_release); }
  };
  struct Record {
    const Param* data = nullptr;
    std::size_t size = 0;
    std::vector<std::uint8_t> owners;
  };

  static ConvertPool& shared();

  explicit ConvertPool(unsigned workers) {
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this, i] { serve(i + 1); });
    pool_started.store(true);
  }

  // Takes jobs of one run until none is left. The run's number sits beside the next job's index, so
  // a worker still holding an ended run never takes a job of the next one.
  void work(std::uint64_t generation, const Job* job, std::size_t parts, unsigned worker) {
    while (true) {
      std::uint64_t next = next_.load(std::memory_order_acquire);
      do {
        if ((next >> 32) != generation || (next & 0xFFFFFFFF) >= parts) return;
      } while (!next_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel));
      std::exception_ptr failed;
      try {
        (*job)(next & 0xFFFFFFFF, worker);
      } catch (...) {
        failed = std::current_exception();
      }
      std::lock_guard lock(mutex_);
      if (failed && !failure_) failure_ = failed;
      if (++finished_ == parts_) done_.notify_one();
    }
  }

  void serve(unsigned worker) {
    pthread_setname_np(pthread_self(), "params-convert");
    krev_core::set_current_thread_name("params-convert");
    std::uint64_t seen = 0;
    while (true) {
      const Job* job = nullptr;
      const WorkerJob* each = nullptr;
      std::size_t parts = 0;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        job = job_;
        parts = parts_;
        each = each_;
        if (each != nullptr) ++taken_;
      }
      if (job != nullptr) work(seen & 0xFFFFFFFF, job, parts, worker);
      if (each != nullptr) {
        (*each)(worker);
        std::lock_guard lock(mutex_);
        if (--taken_ == 0) done_.notify_one();
      }
    }
  }

  std::atomic<bool> busy_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const Job* job_ = nullptr;
  const WorkerJob* each_ = nullptr;
  std::size_t parts_ = 0;
  std::size_t finished_ = 0;
  std::size_t taken_ = 0;
  std::atomic<std::uint64_t> next_{0};  // the run's number, then the next job's index
  std::uint64_t generation_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::mutex records_mutex_;
  std::array<Record, 4> records_;
  std::size_t next_record_ = 0;
  std::vector<std::jthread> workers_;
};

}  // namespace dovuzeruro::game_params::detail
