#pragma once
// A GUI context that records the repaint requests it gets, from any thread.

#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qh_test {

class FakeGui : public quillhaven::ui_channel::GuiContext {
 public:
  // One request: none for "repaint now", else the delay asked for.
  using Request = std::optional<std::chrono::nanoseconds>;

  void request_repaint(std::source_location) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::nullopt);
    changed_.notify_all();
  }
  void request_repaint_after(std::chrono::nanoseconds delay, std::source_location) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(delay);
    changed_.notify_all();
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
};

inline std::shared_ptr<FakeGui> make_fake_gui() { return std::make_shared<FakeGui>(); }

}  // namespace qh_test
