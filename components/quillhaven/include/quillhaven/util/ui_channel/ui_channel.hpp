#pragma once
// One-way, unbounded, multi-producer channels from background work to the GUI thread. Producers
// append under a short lock and ask for a repaint; the GUI drains everything pending once per frame.

#include "krev_core/panic.hpp"
#include "krev_core/try.hpp"

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::util::ui_channel {

// What a channel needs of the GUI. Both requests are callable from any thread and target the
// viewport being drawn (the main one when none is); `cause` is what the GUI records for the repaint.
class GuiContext {
 public:
  virtual ~GuiContext() = default;
  virtual void request_repaint(std::source_location cause) = 0;
  virtual void request_repaint_after(std::chrono::nanoseconds delay, std::source_location cause) = 0;
};
using GuiHandle = std::shared_ptr<GuiContext>;

namespace detail {
struct DefaultGui {
  std::mutex mutex;
  GuiHandle gui;
};
inline DefaultGui& default_gui_slot() {
  static DefaultGui slot;
  return slot;
}
}  // namespace detail

// The program's window while it is open: what a channel wakes before its first drain names a target.
// None before the window opens and after it closes; then nothing is woken.
inline void set_default_gui(GuiHandle gui) {
  auto& slot = detail::default_gui_slot();
  std::lock_guard lock(slot.mutex);
  slot.gui = std::move(gui);
}
inline GuiHandle default_gui() {
  auto& slot = detail::default_gui_slot();
  std::lock_guard lock(slot.mutex);
  return slot.gui;
}

// The end-of-events marker: the last copy of a UiSender was released.
struct SenderGone {
  bool operator==(const SenderGone&) const = default;
};

template <class E>
using UiMessage = std::variant<E, SenderGone>;

// A send that was not delivered; `item` is the event handed back.
template <class E>
struct SendError {
  E item;
};

// The state both ends of one channel share.
template <class E>
class UiQueue {
 public:
  explicit UiQueue(GuiHandle wake = nullptr) : wake_(std::move(wake)) {}

  // Appends and wakes the GUI through the wake target, if any; on a closed queue the message comes
  // back untouched. The wake-up happens under the lock, so the lock order is queue, then GUI.
  [[nodiscard]] std::expected<void, UiMessage<E>> push(UiMessage<E> message,
                                                       std::source_location cause = std::source_location::current()) {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected(std::move(message));
    messages_.push_back(std::move(message));
    if (wake_) {
      wake_->request_repaint(cause);
    } else if (const GuiHandle window = default_gui()) {
      // Sent before the first drain: the drain that would name the target waits for a frame.
      window->request_repaint(cause);
    }
    return {};
  }

  [[nodiscard]] std::expected<void, UiMessage<E>> push_without_wake(UiMessage<E> message) {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected(std::move(message));
    messages_.push_back(std::move(message));
    return {};
  }

  // Appends an event only while open, without touching the wake target; used by senders that
  // schedule a delayed repaint themselves after the lock is released.
  [[nodiscard]] std::expected<void, SendError<E>> append_event(E event) {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected(SendError<E>{std::move(event)});
    messages_.push_back(std::move(event));
    return {};
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

  std::vector<UiMessage<E>> drain(const GuiHandle& context) {
    std::lock_guard lock(mutex_);
    if (!wake_) wake_ = context;
    return std::exchange(messages_, {});
  }

  void set_wake_context(GuiHandle context) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(context);
  }

 private:
  std::mutex mutex_;
  GuiHandle wake_;
  std::vector<UiMessage<E>> messages_;
  bool closed_ = false;
};

template <class E>
using QueueHandle = std::shared_ptr<UiQueue<E>>;

// The sending end. Copies share one sending state; releasing the last copy leaves one SenderGone,
// also while the releasing thread unwinds, so the receiver learns of a producer that ended early.
template <class E>
class UiSender {
 public:
  using Repaint = std::pair<GuiHandle, std::chrono::nanoseconds>;

  // A new sending state on `queue`; with `repaint`, events ask for a delayed repaint of that context.
  explicit UiSender(QueueHandle<E> queue, std::optional<Repaint> repaint = std::nullopt)
      : state_(std::make_shared<const SendState>(std::move(queue), std::move(repaint))) {}

  [[nodiscard]] std::expected<void, SendError<E>> send(
      E event, std::source_location cause = std::source_location::current()) const {
    const SendState& state = *state_;
    if (!state.repaint) {
      auto pushed = state.queue->push(UiMessage<E>(std::in_place_index<0>, std::move(event)), cause);
      if (pushed) return {};
      if (auto* returned = std::get_if<0>(&pushed.error())) return std::unexpected(SendError<E>{std::move(*returned)});
      krev_core::panic("internal error: entered unreachable code: send failures return the event that was sent");
    }
    KREV_TRY(state.queue->append_event(std::move(event)));
    state.repaint->first->request_repaint_after(state.repaint->second, cause);
    return {};
  }

 private:
  struct SendState {
    QueueHandle<E> queue;
    std::optional<Repaint> repaint;

    SendState(QueueHandle<E> q, std::optional<Repaint> r) : queue(std::move(q)), repaint(std::move(r)) {}
    SendState(const SendState&) = delete;
    SendState& operator=(const SendState&) = delete;
    ~SendState() {
      try {
        (void)queue->push(SenderGone{});
      } catch (...) {
        // Only an allocation failure gets here; the marker is lost, the unwinding goes on.
      }
    }
  };

  std::shared_ptr<const SendState> state_;
};

// The receiving end: one per channel, not copied. Releasing it closes the queue, after which every
// send hands its event back.
template <class E>
class UiReceiver {
 public:
  explicit UiReceiver(QueueHandle<E> queue) : queue_(std::move(queue)) {}
  UiReceiver(UiReceiver&& other) noexcept = default;
  UiReceiver& operator=(UiReceiver&& other) noexcept {
    if (this != &other) {
      release();
      queue_ = std::move(other.queue_);
    }
    return *this;
  }
  UiReceiver(const UiReceiver&) = delete;
  UiReceiver& operator=(const UiReceiver&) = delete;
  ~UiReceiver() { release(); }

  // Every pending message, oldest first; the first drain makes `context` the wake target.
  std::vector<UiMessage<E>> drain(const GuiHandle& context) { return queue_->drain(context); }
  void set_wake_context(GuiHandle context) { queue_->set_wake_context(std::move(context)); }
  // For producers that push directly and for progress senders.
  const QueueHandle<E>& queue() const { return queue_; }

 private:
  void release() {
    if (queue_) queue_->close();
    queue_.reset();
  }
  QueueHandle<E> queue_;
};

// A sender for progress streams: each send asks for a repaint after `delay` instead of at once,
// and releasing it leaves no SenderGone.
template <class E>
class UiProgressSender {
 public:
  UiProgressSender(QueueHandle<E> queue, GuiHandle context, std::chrono::nanoseconds delay)
      : queue_(std::move(queue)), context_(std::move(context)), delay_(delay) {}

  [[nodiscard]] std::expected<void, SendError<E>> send(
      E event, std::source_location cause = std::source_location::current()) const {
    KREV_TRY(queue_->append_event(std::move(event)));
    context_->request_repaint_after(delay_, cause);
    return {};
  }

 private:
  QueueHandle<E> queue_;
  GuiHandle context_;
  std::chrono::nanoseconds delay_;
};

namespace detail {
template <class E>
std::pair<UiSender<E>, UiReceiver<E>> make_channel(GuiHandle wake,
                                                   std::optional<typename UiSender<E>::Repaint> repaint) {
  auto queue = std::make_shared<UiQueue<E>>(std::move(wake));
  UiSender<E> sender(queue, std::move(repaint));
  return {std::move(sender), UiReceiver<E>(std::move(queue))};
}
}  // namespace detail

// A channel with no wake target until its first drain.
template <class E>
std::pair<UiSender<E>, UiReceiver<E>> ui_channel() {
  return detail::make_channel<E>(nullptr, std::nullopt);
}

template <class E>
std::pair<UiSender<E>, UiReceiver<E>> ui_channel_with_context(GuiHandle context) {
  return detail::make_channel<E>(std::move(context), std::nullopt);
}

// Events ask for a repaint after `delay`; only the end-of-events marker uses the wake target.
template <class E>
std::pair<UiSender<E>, UiReceiver<E>> ui_channel_with_repaint(GuiHandle context, std::chrono::nanoseconds delay) {
  GuiHandle wake = context;
  return detail::make_channel<E>(std::move(wake), std::pair{std::move(context), delay});
}

}  // namespace quillhaven::util::ui_channel
