#include "quillhaven/app/task_results/frame_helpers.hpp"

#include <algorithm>
#include <vector>

namespace quillhaven::app::task_results {

std::optional<state::task::BackgroundTask> drop_finished_task(
    std::span<const std::size_t> finished, std::pair<std::size_t, state::task::BackgroundTask> entry) {
  if (std::ranges::find(finished, entry.first) == finished.end()) return std::move(entry.second);
  // Releasing the receiver closes its queue under the queue's lock.
  entry.second.receiver.reset();
  return std::nullopt;
}

}  // namespace quillhaven::app::task_results
