#include "quillhaven_config/tables/blocking.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <cstdlib>

namespace quillhaven_config::tables {

namespace {

thread_local bool t_drives_runtime = false;

}  // namespace

std::shared_ptr<Runtime> Runtime::multi_thread(std::size_t workers) {
  std::shared_ptr<Runtime> runtime(new Runtime());
  for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) {
    runtime->workers_.emplace_back([raw = runtime.get()] { raw->worker_loop(); });
  }
  return runtime;
}

std::shared_ptr<Runtime> Runtime::current_thread() { return std::shared_ptr<Runtime>(new Runtime()); }

Runtime::~Runtime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void Runtime::spawn(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void Runtime::worker_loop() {
  t_drives_runtime = true;
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      krev_core::logging::get("quillhaven_config::tables::blocking")->error("runtime job failed: {}", e.what());
    } catch (...) {
      krev_core::logging::get("quillhaven_config::tables::blocking")->error("runtime job failed");
    }
  }
}

void Runtime::run_pending_here() {
  while (true) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

bool Runtime::thread_drives_a_runtime() { return t_drives_runtime; }

BlockingRegion::BlockingRegion() {
  if (t_drives_runtime) {
    krev_core::logging::get("quillhaven_config::tables::blocking")
        ->critical("block_on called from a thread that already drives a runtime");
    std::abort();
  }
  t_drives_runtime = true;
}

BlockingRegion::~BlockingRegion() { t_drives_runtime = false; }

}  // namespace quillhaven_config::tables
