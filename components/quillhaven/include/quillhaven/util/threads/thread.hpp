#pragma once
// Named background threads. Every job runs under a panic guard: a job that throws is logged with
// its thread's name and ends alone, releasing what it owned (its channel senders included).

#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::util::threads {

// Linux keeps at most 15 bytes of a thread name: the name cut there, never inside a UTF-8 character.
std::string os_thread_name(std::string_view name);

// The text of a caught panic: the message of a panic or standard exception, else "unknown panic".
std::string panic_message(const std::exception_ptr& payload);

namespace detail {
// Names the calling thread (cut for the OS, whole for panic reports).
void name_current_thread(const std::string& name);
// Runs the panic hook for a failure that did not come through krev_core::panic, logs
// "thread '<name>' panicked: <text>" and releases the payload.
void report_job_panic(const std::string& name, std::exception_ptr payload);
// "failed to spawn thread: <system error>" on the calling thread.
[[noreturn]] void spawn_failed(const std::exception& error);
}  // namespace detail

// The handle of a named thread. Dropping it detaches the thread; joining gives the job's value,
// or nothing when the job panicked (a job without a value gives std::monostate).
template <class T>
class JoinHandle {
 public:
  JoinHandle(std::thread thread, std::shared_ptr<std::optional<T>> result)
      : thread_(std::move(thread)), result_(std::move(result)) {}
  JoinHandle(JoinHandle&&) noexcept = default;
  JoinHandle& operator=(JoinHandle&&) = delete;
  ~JoinHandle() {
    if (thread_.joinable()) thread_.detach();
  }

  std::optional<T> join() {
    thread_.join();
    return std::move(*result_);
  }

 private:
  std::thread thread_;
  std::shared_ptr<std::optional<T>> result_;
};

template <class Job>
using JobResult =
    std::conditional_t<std::is_void_v<std::invoke_result_t<Job&>>, std::monostate, std::invoke_result_t<Job&>>;

// Starts an OS thread named `name` (default stack size) that runs `job` under the panic guard.
// A refused thread creation is a panic of the calling thread.
template <class Job>
JoinHandle<JobResult<Job>> spawn_named_thread(std::string name, Job job) {
  using Result = JobResult<Job>;
  auto result = std::make_shared<std::optional<Result>>();
  try {
    std::thread thread([name = std::move(name), job = std::move(job), result]() mutable {
      detail::name_current_thread(name);
      try {
        if constexpr (std::is_void_v<std::invoke_result_t<Job&>>) {
          job();
          result->emplace();
        } else {
          result->emplace(job());
        }
      } catch (...) {
        // The job's captures go with it, before the log line, as they would while unwinding.
        { [[maybe_unused]] Job released = std::move(job); }
        detail::report_job_panic(name, std::current_exception());
      }
    });
    return JoinHandle<Result>(std::move(thread), std::move(result));
  } catch (const std::system_error& error) {
    detail::spawn_failed(error);
  }
}

namespace detail {

// The channel between the workers of run_scoped_workers and their caller: it carries only a count.
class TickChannel {
 public:
  explicit TickChannel(std::size_t senders) : senders_(senders) {}
  // False once the receiver is released.
  bool send();
  void release_sender();
  // Waits for a tick; false when every sender is gone and no tick is pending.
  bool receive();
  void release_receiver();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t ticks_ = 0;
  std::size_t senders_;
  bool receiver_open_ = true;
};

[[noreturn]] void scoped_thread_panicked();

}  // namespace detail

// Runs `run_job` over `jobs` on min(worker_count, jobs) unnamed workers that take job indexes from one
// shared counter, each job at most once, storing each outcome in its slot. A throwing job stores
// `panic_outcome(text)`. The calling thread forwards one progress event per finished job,
// `progress_event(finished, jobs)`; when that send fails it sets `cancel`, so the workers stop after
// the jobs at hand. Returns when every worker has ended.
template <class Job, class Outcome, class Event, class RunJob, class PanicOutcome, class ProgressEvent>
void run_scoped_workers(std::size_t worker_count, std::span<const Job> jobs, std::span<Outcome> results,
                        std::atomic<bool>& cancel, RunJob run_job, PanicOutcome panic_outcome,
                        const ui_channel::UiProgressSender<Event>& progress, ProgressEvent progress_event) {
  const std::size_t total = jobs.size();
  const std::size_t count = std::min(worker_count, total);
  detail::TickChannel ticks(count);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> worker_panicked{false};

  auto worker = [&] {
    try {
      while (!cancel.load()) {
        const std::size_t index = next.fetch_add(1);
        if (index >= total) break;
        try {
          results[index] = run_job(jobs[index]);
        } catch (...) {
          results[index] = panic_outcome(panic_message(std::current_exception()));
        }
        if (!ticks.send()) break;
      }
    } catch (...) {
      worker_panicked = true;
    }
    ticks.release_sender();
  };

  std::vector<std::thread> workers;
  workers.reserve(count);
  std::optional<std::system_error> spawn_error;
  for (std::size_t i = 0; i < count; ++i) {
    try {
      workers.emplace_back(worker);
    } catch (const std::system_error& error) {
      spawn_error = error;
      for (std::size_t left = i; left < count; ++left) ticks.release_sender();
      cancel = true;
      break;
    }
  }

  bool forwarding = !spawn_error;
  std::size_t finished = 0;
  while (ticks.receive()) {
    ++finished;
    if (!forwarding) continue;
    if (!progress.send(progress_event(finished, total))) {
      cancel = true;
      forwarding = false;
    }
  }
  ticks.release_receiver();
  for (auto& thread : workers) thread.join();

  if (spawn_error) detail::spawn_failed(*spawn_error);
  if (worker_panicked) detail::scoped_thread_panicked();
}

}  // namespace quillhaven::util::threads
