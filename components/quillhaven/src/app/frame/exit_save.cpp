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
    log->info("Final save completed");
  } catch (...) {
    log->error("Save task panicked: {}", join_error_text(std::current_exception()));
  }
}

}  // namespace quillhaven::app::frame
