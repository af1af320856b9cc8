#pragma once
// The memory that the large messages a session receives may hold at once: taken for the whole archive before
// it is inflated and kept until the session thread has handled the message. A member (or a host) whose
// frames inflate to megabytes waits here instead of adding to what every other link holds.

#include "bytes_hold.hpp"
#include "qh_collab_protocol/protocol/codec.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace qh_collab_client {

class InflatePool : public std::enable_shared_from_this<InflatePool> {
 public:
  using Hold = BytesHold<InflatePool>;

  explicit InflatePool(std::uint64_t limit) : limit_(limit) {}

  // Waits until `bytes` fit beside what is held; a message larger than the pool waits until nothing else is
  // held. False once `cancelled` is set (and wake_all called).
  [[nodiscard]] bool take(std::uint64_t bytes, const std::atomic<bool>& cancelled, Hold& hold) {
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return cancelled.load() || held_ == 0 || held_ + bytes <= limit_; });
      if (cancelled.load()) return false;
      held_ += bytes;
    }
    hold = Hold(shared_from_this(), bytes);
    return true;
  }
  void wake_all() {
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
  }
  [[nodiscard]] std::uint64_t held() {
    std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  friend class BytesHold<InflatePool>;
  void give_back(std::uint64_t bytes) {
    {
      std::lock_guard lock(mutex_);
      held_ -= bytes;
    }
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t limit_;
  std::uint64_t held_ = 0;
};

// One link's reader as the codec asks it: what it reserves goes with the message it read.
class LinkInflate final : public qh_collab_protocol::protocol::InflateBudget {
 public:
  explicit LinkInflate(std::shared_ptr<InflatePool> pool) : pool_(std::move(pool)) {}
  [[nodiscard]] bool reserve(std::uint64_t bytes) override {
    InflatePool::Hold more;
    if (!pool_->take(bytes, cancelled_, more)) return false;
    hold_ = std::move(more);
    return true;
  }
  // What the last read reserved, if anything; the reader hands it on with the message or drops it.
  [[nodiscard]] InflatePool::Hold taken() { return std::exchange(hold_, InflatePool::Hold{}); }
  // Ends a wait of the reader at once; every later reserve fails.
  void cancel() {
    cancelled_ = true;
    pool_->wake_all();
  }

 private:
  std::shared_ptr<InflatePool> pool_;
  std::atomic<bool> cancelled_{false};
  InflatePool::Hold hold_;
};

}  // namespace qh_collab_client
