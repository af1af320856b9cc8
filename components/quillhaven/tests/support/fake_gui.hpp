#pragma once
// A GUI context that records the repaint requests it gets, from any thread.

#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qh_test {

class FakeGui : public quillhaven::util::ui_channel::GuiContext {
 public:
  // One request: none for "repaint now", else the delay asked for.
  using Request = std::optional<std::chrono::nanoseconds>;

  void request_repaint(std::source_location) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::nullopt);
    ++count_;
    changed_.notify_all();
  }
  void request_repaint_after(std::chrono::nanoseconds delay, std::source_location) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(delay);
    ++count_;
    changed_.notify_all();
  }
  // How many requests came so far, taken or not.
  std::uint64_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Whether more than `seen` requests came by `deadline`: a waiter's cue that something was sent.
  bool wait_past(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return count_ != seen; });
  }
  std::vector<Request> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(requests_, {});
  }
  // Whether a request for `request` arrives (or is already among those not taken) within `timeout`.
  bool wait_for_request(Request request, std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return std::ranges::find(requests_, request) != requests_.end(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Request> requests_;
  std::uint64_t count_ = 0;
};

inline std::shared_ptr<FakeGui> make_fake_gui() { return std::make_shared<FakeGui>(); }

}  // namespace qh_test
