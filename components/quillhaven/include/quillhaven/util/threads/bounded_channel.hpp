#pragma once
// A small bounded multi-producer, single-consumer channel whose sends never wait: a send into a full
// channel, or one whose receiver is gone, hands the value back at once. Used where a slow reader must
// lose items instead of holding up the writer (a window's frames from a collaboration session).

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quillhaven::util::threads {

namespace detail {
template <class T>
struct BoundedState {
  explicit BoundedState(std::size_t cap) : capacity(cap) {}
  std::mutex mutex;
  std::deque<T> items;
  std::size_t capacity;
  std::size_t senders = 0;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class BoundedSender {
 public:
  explicit BoundedSender(std::shared_ptr<detail::BoundedState<T>> state) : state_(std::move(state)) { attach(); }
  BoundedSender(const BoundedSender& other) : state_(other.state_) { attach(); }
  BoundedSender(BoundedSender&& other) noexcept : state_(std::move(other.state_)) {}
  BoundedSender& operator=(BoundedSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~BoundedSender() { detach(); }

  // Queues `value` unless the channel is full or closed; the value is then returned untouched.
  [[nodiscard]] std::optional<T> try_send(T value) const {
    if (!state_) return value;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive || state_->items.size() >= state_->capacity) return value;
    state_->items.push_back(std::move(value));
    return std::nullopt;
  }

 private:
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    --state_->senders;
  }
  std::shared_ptr<detail::BoundedState<T>> state_;
};

template <class T>
class BoundedReceiver {
 public:
  explicit BoundedReceiver(std::shared_ptr<detail::BoundedState<T>> state) : state_(std::move(state)) {}
  BoundedReceiver(BoundedReceiver&& other) noexcept = default;
  BoundedReceiver& operator=(BoundedReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  BoundedReceiver(const BoundedReceiver&) = delete;
  BoundedReceiver& operator=(const BoundedReceiver&) = delete;
  ~BoundedReceiver() { close(); }

  // The oldest queued value, without waiting; none when the channel is empty.
  std::optional<T> try_recv() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    if (state_->items.empty()) return std::nullopt;
    T value = std::move(state_->items.front());
    state_->items.pop_front();
    return value;
  }
  // True once every sender is gone; queued values can still be taken.
  bool disconnected() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0;
  }

 private:
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->items.clear();
  }
  std::shared_ptr<detail::BoundedState<T>> state_;
};

template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::BoundedState<T>>(capacity);
  return {BoundedSender<T>(state), BoundedReceiver<T>(state)};
}

}  // namespace quillhaven::util::threads
