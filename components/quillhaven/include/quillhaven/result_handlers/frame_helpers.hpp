#pragma once
// Small helpers of the frame: the display name of a map, the game version of a build record, and the
// filter that drops the background tasks whose outcome was handled.

#include "quillhaven/game_data/build_data.hpp"
#include "quillhaven/result_handlers/frame_texts.hpp"
#include "quillhaven/task/background_task.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quillhaven::result_handlers {

// The text shown for a map's space name: the game's "IDS_" text when the build's game metadata is loaded,
// else the name without its "spaces/" prefix and its leading "NN_" part, with blanks for underscores.
std::string localized_map_name(std::string_view name, const std::optional<game_data::SharedBuildData>& build_data);

// Keeps the task at `position` unless its outcome was handled in this pass; a dropped task's result
// channel is closed first, so its job's sender finds it closed.
std::optional<task::BackgroundTask> drop_finished_task(std::span<const std::size_t> finished,
                                                       std::pair<std::size_t, task::BackgroundTask> entry);

}  // namespace quillhaven::result_handlers
