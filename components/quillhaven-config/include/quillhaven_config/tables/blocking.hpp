#pragma once
// Blocking access for plain threads: a caller that is not a runtime task runs one settings
// operation to completion with block_on and gets its result unchanged.

#include "quillhaven_config/db/pool.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace quillhaven_config::tables {

// Runs jobs: on its own worker threads (the shared runtime) or on the thread that blocks on it
// (a private current-thread runtime, as start-up uses before the shared one exists).
class Runtime {
 public:
  static std::shared_ptr<Runtime> multi_thread(std::size_t workers);
  static std::shared_ptr<Runtime> current_thread();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  bool is_current_thread() const { return workers_.empty(); }
  // Queues a job on a worker; on a current-thread runtime it runs at the next block_on.
  void spawn(std::function<void()> job);

  // True on a runtime worker and inside block_on: blocking there again would deadlock.
  static bool thread_drives_a_runtime();

  // Used by block_on.
  void run_pending_here();

 private:
  Runtime() = default;
  void worker_loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

// Marks the calling thread as driving a runtime while it lives; a second mark aborts the process
// (blocking from a runtime thread is a programming error, never an input).
class BlockingRegion {
 public:
  BlockingRegion();
  ~BlockingRegion();
  BlockingRegion(const BlockingRegion&) = delete;
  BlockingRegion& operator=(const BlockingRegion&) = delete;
};

// Runs `operation` to completion for a thread that is not a runtime task and returns its output.
template <class Operation>
auto block_on(Runtime& runtime, Operation operation) -> std::invoke_result_t<Operation> {
  using Output = std::invoke_result_t<Operation>;
  BlockingRegion region;
  if (runtime.is_current_thread()) {
    runtime.run_pending_here();
    return operation();
  }
  auto task = std::make_shared<std::packaged_task<Output()>>(std::move(operation));
  auto result = task->get_future();
  runtime.spawn([task] { (*task)(); });
  return result.get();
}

// The common shape of blocking settings calls on background threads: with both the shared runtime
// and the pool, the operation's result; with either missing, `fallback` (no database is touched).
template <class Operation, class Fallback>
auto block_on_database(const std::shared_ptr<Runtime>& runtime, const std::optional<db::DbPool>& pool,
                       Operation operation, Fallback fallback) -> std::invoke_result_t<Operation, const db::DbPool&> {
  if (!runtime || !pool) return fallback();
  const db::DbPool& handle = *pool;
  return block_on(*runtime, [&] { return operation(handle); });
}

}  // namespace quillhaven_config::tables
