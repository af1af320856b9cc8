#pragma once
// Captures the log events of chosen targets while a test runs: the one way tests look at what was logged.

#include "krev_core/log_sinks.hpp"
#include "krev_core/logging.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qh_test {

struct LogEvent {
  std::string target;
  spdlog::level::level_enum level;
  std::string message;
};

// Every event of the given targets, at trace level and up, from the capture's construction to its end; the
// loggers get their levels back afterwards. Events from other threads are recorded too.
class LogCapture {
 public:
  explicit LogCapture(std::vector<std::string> targets) : targets_(std::move(targets)) {
    sink_->targets = targets_;
    for (const auto& target : targets_) {
      auto logger = krev_core::logging::get(target);
      levels_.push_back(logger->level());
      logger->set_level(spdlog::level::trace);
    }
    // Joined where every logger writes, not to each logger's own sinks: other threads may be logging.
    krev_core::logging::add_sink(sink_);
  }
  ~LogCapture() {
    krev_core::logging::remove_sink(sink_);
    for (std::size_t i = 0; i < targets_.size(); ++i) krev_core::logging::get(targets_[i])->set_level(levels_[i]);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEvent> events() const { return sink_->events(); }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (auto& event : events()) out.push_back(std::move(event.message));
    return out;
  }
  void clear() { sink_->clear(); }

 private:
  class Sink : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::vector<std::string> targets;  // set before the sink is joined, read only afterwards

    std::vector<LogEvent> events() {
      std::lock_guard lock(mutex_);
      return events_;
    }
    void clear() {
      std::lock_guard lock(mutex_);
      events_.clear();
    }

   protected:
    // Called with mutex_ held.
    void sink_it_(const spdlog::details::log_msg& msg) override {
      const std::string_view target(msg.logger_name.data(), msg.logger_name.size());
      if (std::ranges::find(targets, target) == targets.end()) return;
      events_.push_back({std::string(target), msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

   private:
    std::vector<LogEvent> events_;
  };

  std::vector<std::string> targets_;
  std::vector<spdlog::level::level_enum> levels_;
  std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
};

}  // namespace qh_test
