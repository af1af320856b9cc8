#pragma once
// Where the batch download of game data reports its (done, total) objects: the status area's progress
// channel for the download job, the clan-history record for the sharing job.

#include "quillhaven/integrations/sharing/sharing.hpp"
#include "quillhaven/state/task/background_task.hpp"

#include <cstdint>
#include <functional>

namespace quillhaven::game_data_download {

using ProgressSink = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Sends each pair through the channel; a pair handed back because the status area has closed is dropped.
ProgressSink ui_channel_sink(ui_channel::UiProgressSender<task::ProgressPair> sender);

// Stores each pair as the current step's progress, only while the record is present and has a step label.
ProgressSink clan_status_sink(sharing::ClanHistorySlot& slot);

}  // namespace quillhaven::game_data_download
