#pragma once
// Runs the independent jobs of one export step (the textures of a ship, each decoded and encoded, the bands
// of their PNGs) on a few threads at once.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "krev_core/processors.hpp"

namespace dovuzeruro::model_export::detail {

// Calls job(0) to job(count - 1), each once, on the calling thread and more, one thread per usable
// processor and at most 8 in all, and returns when all are done. Jobs must not depend on each other's
// order; each writes only its own result. A thread that cannot be started leaves its share to the others;
// the first exception a job throws is rethrown here once every job has ended.
template <class Job>
void run_jobs(std::size_t count, const Job& job) {
  const unsigned threads = std::min(8U, krev_core::usable_processors());
  const std::size_t helpers = std::min<std::size_t>(threads, count) - (count > 0 ? 1 : 0);
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      try {
        job(k);
      } catch (...) {
        std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> workers;
  try {
    workers.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) workers.emplace_back(work);
  } catch (...) {
    // Fewer helpers: the jobs are shared among those that started.
  }
  work();
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace dovuzeruro::model_export::detail
