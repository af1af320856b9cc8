#include "quillhaven/data/game_data_download/progress_sinks.hpp"

#include <utility>

namespace quillhaven::game_data_download {

ProgressSink ui_channel_sink(ui_channel::UiProgressSender<task::ProgressPair> sender) {
  return [sender = std::move(sender)](std::uint64_t done, std::uint64_t total) {
    // Nobody is watching any more; the download goes on regardless.
    (void)sender.send(task::ProgressPair{done, total});
  };
}

ProgressSink clan_status_sink(sharing::ClanHistorySlot& slot) {
  return [&slot](std::uint64_t done, std::uint64_t total) {
    slot.with([&](std::optional<sharing::ClanHistoryProgress>& progress) {
      if (!progress || !progress->downloading_build) return;
      progress->files_done = done;
      progress->files_total = total;
    });
  };
}

}  // namespace quillhaven::game_data_download
