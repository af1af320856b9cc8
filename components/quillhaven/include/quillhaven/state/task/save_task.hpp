#pragma once
// The save task as the application holds it, so the persisted state's writer can hand it over without
// knowing the frame that ends it.

#include <future>
#include <optional>

namespace quillhaven::state::task {

// The sending end of the save task's shutdown signal and its join handle. A save task that throws
// reports the exception through the handle. The handle comes from a promise or packaged task (never
// std::async, whose handle would block when released).
struct SaveTask {
  std::optional<std::promise<void>> shutdown;
  std::optional<std::future<void>> task;
};

}  // namespace quillhaven::state::task
