#pragma once
// Small helpers of the frame: the display name of a map, the game version of a build record, and the
// filter that drops the background tasks whose outcome was handled.

#include "quillhaven/app/task_results/frame_texts.hpp"
#include "quillhaven/app/task_results/map_name.hpp"
#include "quillhaven/state/task/background_task.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quillhaven::app::task_results {

// Keeps the task at `position` unless its outcome was handled in this pass; a dropped task's result
// channel is closed first, so its job's sender finds it closed.
std::optional<state::task::BackgroundTask> drop_finished_task(
    std::span<const std::size_t> finished, std::pair<std::size_t, state::task::BackgroundTask> entry);

}  // namespace quillhaven::app::task_results
