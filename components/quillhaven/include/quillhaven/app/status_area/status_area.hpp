#pragma once
// The status area of background tasks: once per frame it forwards download progress to the
// workspaces that asked for it, applies streamed directory events, draws one item per running task
// (several replay loads or several downloads fold into one), polls every task, does the bookkeeping
// of each finished task's kind, hands its outcome on and removes it. It also shows the unpacker's
// extraction progress with a Stop button.

#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::state::tab_state {
class TabState;
}
namespace quillhaven::task::workspace_loads {
struct PendingLoads;
}
namespace quillhaven::app::download_dialog {
struct GameDataDownloadDialog;
}

namespace quillhaven::app::status_area {

// Draws the status area's items left to right: status lines, and the Stop button.
class StatusAreaDrawer : public state::task::StatusLineSink {
 public:
  // True when the button was clicked in this frame.
  virtual bool button(std::string_view text) = 0;
};

// A message of the resource unpacker's extraction.
struct ExtractionMessage {
  struct Progress {
    std::string text;
    float fraction = 0.0F;
    bool operator==(const Progress&) const = default;
  };
  struct Finished {};
  std::variant<Progress, Finished> value;
};

// The extraction in progress: its channel while it runs and its latest progress.
struct ExtractionWatch {
  std::optional<util::ui_channel::UiReceiver<ExtractionMessage>> progress;
  std::optional<ExtractionMessage::Progress> status;
};

// Set by Stop, cleared by the start of an extraction; the extraction thread checks it before each file.
std::atomic<bool>& extraction_stop_requested();

// A workspace's pending request that waits for a directory scan, handed on when the scan ends.
struct ScanFollowup {
  state::task::WorkspaceId workspace;
  std::vector<std::uint32_t> builds;
  bool operator==(const ScanFollowup&) const = default;
};

// What the status area keeps for the application between frames.
struct TaskBookkeeping {
  // A replay whose game-data download ended; the download result's handling reopens it.
  std::optional<std::filesystem::path> replay_to_reopen;
  // Consumed by the handling of the scan result.
  std::optional<ScanFollowup> scan_followup;
  ExtractionWatch extraction;
};

// What one pass works on. The pending requests and the plan window may be absent (an App without its
// services); the steps that need them are then skipped.
struct StatusAreaContext {
  state::tab_state::TabState& state;
  TaskBookkeeping& bookkeeping;
  // Set to the tasks in the list when the pass starts drawing; the frame logic compares it.
  std::uint64_t& shown_task_count;
  task::workspace_loads::PendingLoads* pending_requests = nullptr;
  download_dialog::GameDataDownloadDialog* download_plan = nullptr;
  // Takes each outcome, in list order, after its task's bookkeeping.
  std::function<void(state::task::BackgroundTaskOutcome)> poll_background_results;
};

// What the application's services lend the status area and the result dispatch; an App without its
// services has none of them.
struct StatusLinks {
  task::workspace_loads::PendingLoads* pending_requests = nullptr;
  download_dialog::GameDataDownloadDialog* download_plan = nullptr;
  // Checks the configured game folder again and records the outcome in the working state.
  std::function<void()> revalidate_game_dir;
};

// One pass of the status area, on the GUI thread.
void background_task_status(StatusAreaContext& context, StatusAreaDrawer& drawer);

}  // namespace quillhaven::app::status_area
