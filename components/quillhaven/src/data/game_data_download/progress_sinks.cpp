#include "quillhaven/data/game_data_download/progress_sinks.hpp"

#include <utility>

namespace quillhaven::game_data_download {

ProgressSink ui_channel_sink(ui_channel::UiProgressSender<task::ProgressPair> sender) {
  return [sender = std::move(sender)](std::uint64_t done, std::uint64_t total) {
    // Nobody is watching any more; the download goes on regardless.
    (void)sender.send(task::ProgressPair{done, total});
  };
}

}  // namespace quillhaven::game_data_download
