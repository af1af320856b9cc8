#pragma once
// The queues between the user interface, the session thread, the peer links and the frame encoders:
// multi-producer single-consumer channels (bounded or not) and a broadcast that keeps only its newest items.
// A thread that serves several of them at once waits on one Waker that every one of them wakes.

#include "qh_collab_client/transport/clock.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace qh_collab_client {

// Wakes a thread that waits on several queues at once.
class Waker {
 public:
  void wake() {
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    cv_.notify_all();
  }
  [[nodiscard]] std::uint64_t generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
  }
  // Returns once wake() was called after `seen` was read, or when the deadline has passed on `clock`.
  void wait(transport::Clock& clock, std::uint64_t seen, transport::Deadline deadline) {
    std::unique_lock lock(mutex_);
    clock.wait_until(lock, cv_, deadline, [&] { return generation_ != seen; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t generation_ = 0;
};

namespace detail {
template <class T>
struct ChannelState {
  explicit ChannelState(std::size_t cap) : capacity(cap) {}
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<T> items;
  std::size_t capacity;  // 0: unbounded
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::shared_ptr<Waker> waker;

  bool full() const { return capacity != 0 && items.size() >= capacity; }
  // Called after the mutex is released, so that a waker's mutex is never taken inside a channel's.
  static void notify(const std::shared_ptr<Waker>& w) {
    if (w) w->wake();
  }
};
}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { detach(); }

  [[nodiscard]] explicit operator bool() const { return state_ != nullptr; }

  // Queues the value unless the channel is full or its receiver is gone; never waits.
  bool try_send(T value) const {
    if (!state_) return false;
    std::shared_ptr<Waker> waker;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive || state_->full()) return false;
      state_->items.push_back(std::move(value));
      waker = state_->waker;
    }
    state_->cv.notify_all();
    detail::ChannelState<T>::notify(waker);
    return true;
  }

  // As try_send, but only while fewer than `most` values wait: what may be lost leaves room for what may not.
  bool try_send_within(T value, std::size_t most) const {
    if (!state_) return false;
    std::shared_ptr<Waker> waker;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive || state_->full() || state_->items.size() >= most) return false;
      state_->items.push_back(std::move(value));
      waker = state_->waker;
    }
    state_->cv.notify_all();
    detail::ChannelState<T>::notify(waker);
    return true;
  }

  // Queues the value, waiting while a bounded channel is full; false once the receiver is gone.
  bool send(T value) const {
    if (!state_) return false;
    std::shared_ptr<Waker> waker;
    {
      std::unique_lock lock(state_->mutex);
      state_->cv.wait(lock, [&] { return !state_->receiver_alive || !state_->full(); });
      if (!state_->receiver_alive) return false;
      state_->items.push_back(std::move(value));
      waker = state_->waker;
    }
    state_->cv.notify_all();
    detail::ChannelState<T>::notify(waker);
    return true;
  }

  // True once the receiving end is gone.
  [[nodiscard]] bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    std::shared_ptr<Waker> waker;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) waker = state_->waker;
    }
    state_->cv.notify_all();
    detail::ChannelState<T>::notify(waker);
    state_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Every later send wakes this waker too.
  void set_waker(std::shared_ptr<Waker> waker) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->waker = std::move(waker);
  }

  // The oldest queued value, without waiting.
  std::optional<T> try_recv() {
    if (!state_) return std::nullopt;
    std::optional<T> value;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->items.empty()) return std::nullopt;
      value.emplace(std::move(state_->items.front()));
      state_->items.pop_front();
    }
    state_->cv.notify_all();
    return value;
  }

  // Waits for the next value; none once every sender is gone and nothing is queued.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    std::optional<T> value;
    {
      std::unique_lock lock(state_->mutex);
      state_->cv.wait(lock, [&] { return !state_->items.empty() || state_->senders == 0; });
      if (state_->items.empty()) return std::nullopt;
      value.emplace(std::move(state_->items.front()));
      state_->items.pop_front();
    }
    state_->cv.notify_all();
    return value;
  }

  [[nodiscard]] bool has_items() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return !state_->items.empty();
  }
  // True once every sender is gone and nothing is left to take.
  [[nodiscard]] bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 && state_->items.empty();
  }
  [[nodiscard]] std::size_t size() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->items.size();
  }

  // Drops what is queued and refuses every later send.
  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->items);
      state_->waker.reset();
    }
    state_->cv.notify_all();
    state_.reset();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// capacity 0 makes an unbounded channel.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity = 0) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

namespace detail {
template <class T>
struct BroadcastState {
  explicit BroadcastState(std::size_t cap) : capacity(cap) {}
  std::mutex mutex;
  std::deque<std::pair<std::uint64_t, T>> ring;  // the newest `capacity` items with their sequence numbers
  std::size_t capacity;
  std::uint64_t next_seq = 0;
  std::size_t senders = 0;
  std::uint64_t next_subscriber = 0;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<Waker>>> subscribers;

  std::vector<std::shared_ptr<Waker>> wakers() const {
    std::vector<std::shared_ptr<Waker>> out;
    for (const auto& [id, waker] : subscribers) {
      if (waker) out.push_back(waker);
    }
    return out;
  }
};
}  // namespace detail

template <class T>
class BroadcastReceiver;

// What a subscription gives when asked.
template <class T>
struct BroadcastItem {
  enum class Kind : std::uint8_t { Item, Empty, Lagged, Closed };
  Kind kind = Kind::Empty;
  std::optional<T> item;
  std::uint64_t skipped = 0;  // Lagged: how many items went by unseen
};

// The sending end of a broadcast that keeps its `capacity` newest items; a subscriber that falls further
// behind skips the oldest ones.
template <class T>
class BroadcastSender {
 public:
  explicit BroadcastSender(std::size_t capacity) : state_(std::make_shared<detail::BroadcastState<T>>(capacity)) {
    state_->senders = 1;
  }
  BroadcastSender(const BroadcastSender& other) : state_(other.state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  BroadcastSender& operator=(const BroadcastSender&) = delete;
  ~BroadcastSender() {
    if (!state_) return;
    std::vector<std::shared_ptr<Waker>> wakers;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) wakers = state_->wakers();
    }
    for (const auto& waker : wakers) waker->wake();
  }

  // False when nobody is subscribed; the item is then dropped.
  bool send(T value) const {
    std::vector<std::shared_ptr<Waker>> wakers;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->subscribers.empty()) return false;
      state_->ring.emplace_back(state_->next_seq++, std::move(value));
      while (state_->ring.size() > state_->capacity) state_->ring.pop_front();
      wakers = state_->wakers();
    }
    for (const auto& waker : wakers) waker->wake();
    return true;
  }

  // A subscription that sees the items sent from now on.
  BroadcastReceiver<T> subscribe(std::shared_ptr<Waker> waker = nullptr) const {
    return BroadcastReceiver<T>(state_, std::move(waker));
  }

 private:
  std::shared_ptr<detail::BroadcastState<T>> state_;
};

template <class T>
class BroadcastReceiver {
 public:
  BroadcastReceiver(std::shared_ptr<detail::BroadcastState<T>> state, std::shared_ptr<Waker> waker)
      : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    id_ = state_->next_subscriber++;
    next_ = state_->next_seq;
    state_->subscribers.emplace_back(id_, std::move(waker));
  }
  BroadcastReceiver(BroadcastReceiver&& other) noexcept
      : state_(std::move(other.state_)), id_(other.id_), next_(other.next_) {}
  BroadcastReceiver& operator=(BroadcastReceiver&&) = delete;
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  ~BroadcastReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->subscribers, [&](const auto& entry) { return entry.first == id_; });
  }

  void set_waker(std::shared_ptr<Waker> waker) {
    std::lock_guard lock(state_->mutex);
    for (auto& entry : state_->subscribers) {
      if (entry.first == id_) entry.second = std::move(waker);
    }
  }

  BroadcastItem<T> try_recv() {
    using Kind = typename BroadcastItem<T>::Kind;
    std::lock_guard lock(state_->mutex);
    if (!state_->ring.empty() && next_ < state_->ring.front().first) {
      BroadcastItem<T> lagged{Kind::Lagged, std::nullopt, state_->ring.front().first - next_};
      next_ = state_->ring.front().first;
      return lagged;
    }
    for (const auto& [seq, value] : state_->ring) {
      if (seq == next_) {
        ++next_;
        return {Kind::Item, value, 0};
      }
    }
    if (state_->senders == 0) return {Kind::Closed, std::nullopt, 0};
    return {Kind::Empty, std::nullopt, 0};
  }

  [[nodiscard]] bool ready() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 || (state_->next_seq > next_);
  }

 private:
  std::shared_ptr<detail::BroadcastState<T>> state_;
  std::uint64_t id_ = 0;
  std::uint64_t next_ = 0;
};

}  // namespace qh_collab_client
