#pragma once
// Reading and parsing the replays a job comes to next on threads of their own, handed over in the job's order.

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace quillhaven::task::indexing {

// `order` lists the files (by the job's own numbers, ascending) the workers prepare. A worker takes the next
// one only while it is fewer than `window` places ahead of the one the job waits for, which bounds what waits
// in memory.
template <typename Prepared>
class ParseAhead {
 public:
  ParseAhead(std::vector<std::uint64_t> order, std::function<Prepared(std::uint64_t)> prepare, unsigned workers,
             std::size_t window)
      : order_(std::move(order)), prepare_(std::move(prepare)), window_(std::max<std::size_t>(window, 1)) {
    for (unsigned i = 0; i < workers && !order_.empty(); ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error& error) {
        // Fewer threads, or none: the job parses on its own what no worker takes.
        krev_core::logging::get("quillhaven::task::replays")
            ->warn("parsing the next replays on fewer threads: {}", error.what());
        break;
      }
    }
  }
  ParseAhead(const ParseAhead&) = delete;
  ParseAhead& operator=(const ParseAhead&) = delete;
  ~ParseAhead() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  // What a worker prepared of file `file`; nothing when it is not one the workers prepare. A preparation that
  // threw on its worker throws here.
  std::optional<Prepared> take(std::uint64_t file) {
    if (threads_.empty()) return std::nullopt;
    std::unique_lock lock(mutex_);
    while (wanted_ < order_.size() && order_[wanted_] < file) ++wanted_;
    if (wanted_ == order_.size() || order_[wanted_] != file) return std::nullopt;
    const std::size_t place = wanted_++;
    // The files the job passed over without asking for them are not kept.
    ready_.erase(ready_.begin(), ready_.lower_bound(place));
    wake_.notify_all();
    done_.wait(lock, [&] { return ready_.contains(place); });
    auto node = ready_.extract(place);
    lock.unlock();
    if (node.mapped().failure) std::rethrow_exception(node.mapped().failure);
    return std::move(node.mapped().prepared);
  }

 private:
  struct Result {
    Prepared prepared;
    std::exception_ptr failure;
  };

  void work() {
    for (;;) {
      std::size_t place = 0;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || next_ == order_.size() || next_ < wanted_ + window_; });
        if (stop_ || next_ == order_.size()) return;
        place = next_++;
      }
      Result result;
      try {
        result.prepared = prepare_(order_[place]);
      } catch (...) {
        result.failure = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        ready_.emplace(place, std::move(result));
      }
      done_.notify_all();
    }
  }

  const std::vector<std::uint64_t> order_;
  const std::function<Prepared(std::uint64_t)> prepare_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a worker may take the next file, or stop
  std::condition_variable done_;  // a file is ready
  bool stop_ = false;
  std::size_t next_ = 0;    // the place in `order_` the next worker takes
  std::size_t wanted_ = 0;  // the place the job waits for or comes to next
  std::map<std::size_t, Result> ready_;
  std::vector<std::thread> threads_;
};

}  // namespace quillhaven::task::indexing
