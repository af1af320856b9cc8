#include "quillhaven/data/game_data_download/progress_sinks.hpp"

#include <utility>

namespace quillhaven::data::game_data_download {

ProgressSink ui_channel_sink(util::ui_channel::UiProgressSender<state::task::ProgressPair> sender) {
  return [sender = std::move(sender)](std::uint64_t done, std::uint64_t total) {
    // Nobody is watching any more; the download goes on regardless.
    (void)sender.send(state::task::ProgressPair{done, total});
  };
}

}  // namespace quillhaven::data::game_data_download
