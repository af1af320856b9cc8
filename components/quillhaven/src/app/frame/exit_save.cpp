#include "quillhaven/app/frame/exit_save.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <string>
#include <utility>

namespace quillhaven::app::frame {

namespace {

std::string join_error_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown panic";
  }
}

}  // namespace

void run_exit_save(state::task::SaveTask& save, std::chrono::nanoseconds limit) {
  if (auto shutdown = std::exchange(save.shutdown, std::nullopt)) {
    try {
      shutdown->set_value();
    } catch (const std::future_error&) {
      // The signal was already given; the save task ends on its own.
    }
  }
  auto task = std::exchange(save.task, std::nullopt);
  if (!task || !task->valid()) return;
  auto log = krev_core::logging::get("quillhaven::app");
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (task->wait_until(deadline) != std::future_status::ready) {
    log->error("Final save timed out after 5 seconds");
    // Released without waiting: the task may go on until the process ends.
    return;
  }
  try {
    task->get();
    // The task ends normally after a final save that failed too; that failure is never called a completion.
    if (auto failure = save.status ? save.status->failure() : std::nullopt) {
      log->error("Final save not completed: {}", failure->reason);
    } else {
      log->info("Final save completed");
    }
  } catch (...) {
    log->error("Save task panicked: {}", join_error_text(std::current_exception()));
  }
}

void run_save_before_handover(state::task::SaveTask& save, std::chrono::nanoseconds limit) {
  if (!save.requests) return;
  auto log = krev_core::logging::get("quillhaven::app");
  if (save.requests->save_and_hold(limit)) {
    if (auto failure = save.status ? save.status->failure() : std::nullopt) {
      log->error("Save before the restart not completed: {}", failure->reason);
    } else {
      log->info("Save before the restart completed");
    }
  } else {
    log->error("Save before the restart timed out after {} ms",
               std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
  }
}

void resume_saving(state::task::SaveTask& save) {
  if (save.requests) save.requests->release();
}

}  // namespace quillhaven::app::frame
