#pragma once
// Makes a thread body answer once: an error result goes out when the body ends, even by a throw, without
// having sent its own, so the task's status line never stays.

#include "krev_core/error_report.hpp"
#include "quillhaven/state/task/background_task_result.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <string>
#include <utility>

namespace quillhaven::state::task {

class ResultGuard {
 public:
  ResultGuard(const util::ui_channel::UiSender<BackgroundTaskOutcome>& sender, std::string job)
      : sender_(sender), job_(std::move(job)) {}
  ResultGuard(const ResultGuard&) = delete;
  ResultGuard& operator=(const ResultGuard&) = delete;
  ~ResultGuard() {
    if (!sent_) (void)sender_.send(std::unexpected(krev_core::ErrorReport(job_ + " ended without a result")));
  }

  // Sends the body's own result; a closed channel drops it.
  void send(BackgroundTaskOutcome outcome) {
    sent_ = true;
    (void)sender_.send(std::move(outcome));
  }

 private:
  const util::ui_channel::UiSender<BackgroundTaskOutcome>& sender_;
  std::string job_;
  bool sent_ = false;
};

}  // namespace quillhaven::state::task
