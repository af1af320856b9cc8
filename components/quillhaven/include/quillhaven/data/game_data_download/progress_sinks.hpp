#pragma once
// Where the batch download of game data reports its (done, total) objects: the status area's progress
// channel for the download job (the clan-history sharing job has its own sink beside it).

#include "quillhaven/state/task/background_task.hpp"

#include <cstdint>
#include <functional>

namespace quillhaven::data::game_data_download {

using ProgressSink = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Sends each pair through the channel; a pair handed back because the status area has closed is dropped.
ProgressSink ui_channel_sink(util::ui_channel::UiProgressSender<state::task::ProgressPair> sender);

}  // namespace quillhaven::data::game_data_download
