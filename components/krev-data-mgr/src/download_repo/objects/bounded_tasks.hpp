#pragma once
// A small bounded task set: jobs 0..count-1 run on at most `width` threads of their own, and their results
// come back to the caller's thread in the order in which they finish. The caller may stop taking results
// at any one of them; the jobs not yet finished are then cancelled through their stop token and the
// threads are joined before the call returns.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace krev_data_mgr::download_repo::detail {

// The text of a job that ended by throwing.
inline std::string exception_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

enum class TaskSetEnd {
  all_taken,  // every job's result was handed to `take`
  stopped,    // `take` returned false
  cancelled,  // `outer` was triggered
};

// `job(i, stop)` runs once for each i unless the set is stopped first; a job that throws gives the
// exception's text as its error. `take(i, result)` runs on the calling thread, once per finished job,
// and returns false to stop the set.
template <class Result>
TaskSetEnd run_bounded_tasks(std::size_t count, std::size_t width, std::stop_token outer,
                             const std::function<Result(std::size_t, std::stop_token)>& job,
                             const std::function<bool(std::size_t, std::expected<Result, std::string>&&)>& take) {
  if (count == 0) return TaskSetEnd::all_taken;
  struct Finished {
    std::size_t index;
    std::expected<Result, std::string> result;
  };
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable_any ready;
  std::deque<Finished> finished;
  std::atomic<std::size_t> next{0};

  auto worker = [&] {
    const std::stop_token token = stop.get_token();
    while (!token.stop_requested()) {
      const std::size_t index = next.fetch_add(1);
      if (index >= count) return;
      std::expected<Result, std::string> result = std::unexpected(std::string());
      try {
        result = job(index, token);
      } catch (...) {
        result = std::unexpected(exception_text(std::current_exception()));
      }
      {
        std::lock_guard lock(mutex);
        finished.push_back({index, std::move(result)});
      }
      ready.notify_one();
    }
  };

  TaskSetEnd end = TaskSetEnd::all_taken;
  {
    // Forwards a cancel from outside to the jobs; registered before any thread starts.
    std::stop_callback forward(outer, [&] {
      stop.request_stop();
      // Taking the lock orders the stop before the waiting caller's next check.
      std::lock_guard lock(mutex);
      ready.notify_all();
    });
    std::vector<std::jthread> threads;
    const std::size_t started = std::min(count, std::max<std::size_t>(width, 1));
    threads.reserve(started);
    for (std::size_t i = 0; i < started; ++i) threads.emplace_back(worker);

    for (std::size_t taken = 0; taken < count;) {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return !finished.empty() || outer.stop_requested(); });
      if (outer.stop_requested()) {
        end = TaskSetEnd::cancelled;
        break;
      }
      Finished item = std::move(finished.front());
      finished.pop_front();
      lock.unlock();
      ++taken;
      if (!take(item.index, std::move(item.result))) {
        end = TaskSetEnd::stopped;
        break;
      }
    }
    stop.request_stop();
    // The jthreads join here, before the state they share goes.
  }
  return end;
}

}  // namespace krev_data_mgr::download_repo::detail
