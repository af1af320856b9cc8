#pragma once
// An ordinary unbounded multi-producer channel for requests to a worker thread: the receiver blocks
// until a request arrives or every sender is gone, and can take what waits without blocking.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quillhaven::task::game_files {

namespace detail {
template <class T>
struct RequestQueue {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<T> items;
  std::size_t senders = 0;
  bool receiver_open = true;
};
}  // namespace detail

template <class T>
class RequestSender {
 public:
  explicit RequestSender(std::shared_ptr<detail::RequestQueue<T>> queue) : queue_(std::move(queue)) { add(); }
  RequestSender(const RequestSender& other) : queue_(other.queue_) { add(); }
  RequestSender(RequestSender&& other) noexcept = default;
  RequestSender& operator=(const RequestSender&) = delete;
  // Taking another channel's place releases this one first, as its destructor would.
  RequestSender& operator=(RequestSender&& other) noexcept {
    if (this != &other) {
      release();
      queue_ = std::move(other.queue_);
    }
    return *this;
  }
  ~RequestSender() { release(); }

  // False (and the request dropped) once the receiver is gone.
  bool send(T item) const {
    {
      std::lock_guard lock(queue_->mutex);
      if (!queue_->receiver_open) return false;
      queue_->items.push_back(std::move(item));
    }
    queue_->arrived.notify_one();
    return true;
  }

 private:
  void release() {
    if (!queue_) return;
    {
      std::lock_guard lock(queue_->mutex);
      --queue_->senders;
    }
    queue_->arrived.notify_all();
    queue_.reset();
  }
  void add() {
    std::lock_guard lock(queue_->mutex);
    ++queue_->senders;
  }
  std::shared_ptr<detail::RequestQueue<T>> queue_;
};

template <class T>
class RequestReceiver {
 public:
  explicit RequestReceiver(std::shared_ptr<detail::RequestQueue<T>> queue) : queue_(std::move(queue)) {}
  RequestReceiver(RequestReceiver&&) noexcept = default;
  RequestReceiver& operator=(RequestReceiver&&) = delete;
  RequestReceiver(const RequestReceiver&) = delete;
  RequestReceiver& operator=(const RequestReceiver&) = delete;
  ~RequestReceiver() {
    if (!queue_) return;
    std::lock_guard lock(queue_->mutex);
    queue_->receiver_open = false;
    queue_->items.clear();
  }

  // The oldest request; none once the channel is empty and every sender is gone.
  std::optional<T> receive() {
    std::unique_lock lock(queue_->mutex);
    queue_->arrived.wait(lock, [&] { return !queue_->items.empty() || queue_->senders == 0; });
    return pop(lock);
  }
  std::optional<T> try_receive() {
    std::unique_lock lock(queue_->mutex);
    return pop(lock);
  }

 private:
  std::optional<T> pop(std::unique_lock<std::mutex>&) {
    if (queue_->items.empty()) return std::nullopt;
    T item = std::move(queue_->items.front());
    queue_->items.pop_front();
    return item;
  }
  std::shared_ptr<detail::RequestQueue<T>> queue_;
};

template <class T>
std::pair<RequestSender<T>, RequestReceiver<T>> request_channel() {
  auto queue = std::make_shared<detail::RequestQueue<T>>();
  return {RequestSender<T>(queue), RequestReceiver<T>(queue)};
}

}  // namespace quillhaven::task::game_files
