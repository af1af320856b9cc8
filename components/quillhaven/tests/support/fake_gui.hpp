#pragma once
// A GUI context that records the repaint requests it gets, from any thread.

#include "quillhaven/ui_channel/ui_channel.hpp"

#include <chrono>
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
  }
  void request_repaint_after(std::chrono::nanoseconds delay, std::source_location) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(delay);
  }
  std::vector<Request> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(requests_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Request> requests_;
};

inline std::shared_ptr<FakeGui> make_fake_gui() { return std::make_shared<FakeGui>(); }

}  // namespace qh_test
