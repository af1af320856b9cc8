#pragma once
// A single-producer, single-consumer queue with a fixed capacity: the sender waits while it is full,
// the receiver while it is empty. Either end can close; a closed receiver drops what is queued.
// A sender that found the queue full is woken only once the receiver has drained it to a quarter of its
// capacity, and then fills it again in one go: waking a sleeping thread costs the receiver a system call and
// the sender's core an interrupt, which per item is a measurable share of a video encoder's time.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace krev_minimap_renderer::encoder {

template <class T>
class BoundedChannel {
 public:
  explicit BoundedChannel(std::size_t capacity) : capacity_(capacity) {}

  // Blocks while full. False (and the value dropped) once the receiver is closed.
  bool send(T value) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [&] { return receiver_closed_ || queue_.size() < capacity_; });
    if (receiver_closed_) return false;
    queue_.push_back(std::move(value));
    not_empty_.notify_one();
    return true;
  }

  // Blocks while empty; nothing once the sender is closed and the queue drained.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return sender_closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    T value = std::move(queue_.front());
    queue_.pop_front();
    if (queue_.size() <= capacity_ / 4) not_full_.notify_one();
    return value;
  }

  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_closed_ = true;
    not_empty_.notify_all();
  }

  void close_receiver() {
    std::deque<T> dropped;
    {
      std::lock_guard lock(mutex_);
      receiver_closed_ = true;
      dropped.swap(queue_);
      not_full_.notify_all();
    }
  }

  std::size_t queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<T> queue_;
  std::size_t capacity_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

}  // namespace krev_minimap_renderer::encoder
