#pragma once
// Background tasks that the working state tracks: each frame the status area asks every task for
// its outcome and, while it runs, shows its status line.

#include "quillhaven/state/task/background_task_result.hpp"
#include "quillhaven/state/task/ids.hpp"
#include "quillhaven/state/task/listing_event.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quillhaven::state::task {

// (done, total).
using ProgressPair = std::pair<std::uint64_t, std::uint64_t>;
using ProgressReceiver = util::ui_channel::UiReceiver<ProgressPair>;

// A batch video export's progress as its status line reads it; the export owns and updates it.
struct BatchExportProgress {
  std::optional<std::uint64_t> frames_expected;  // of the replay being rendered, when known
  std::string current_label;
  std::uint64_t frames_done = 0;
  std::uint64_t current_index = 0;  // zero-based: the replays before it are finished
  std::uint64_t replay_count = 0;
};

struct BackgroundTaskKind {
  struct LoadingGameData {};
  struct LoadingBuild {
    std::uint32_t build = 0;
  };
  struct LoadingReplay {};
  struct DownloadingUpdate {
    std::optional<ProgressPair> last_progress;
    ProgressReceiver progress;
  };
  struct PopulatingPlayerInspector {};
  struct LoadingPersonalRating {};
  struct DownloadingGameData {
    // What the download is for: nothing, a replay workspace, or a folder.
    using Origin = std::variant<std::monostate, WorkspaceId, std::filesystem::path>;
    std::optional<ProgressPair> last_progress;
    Origin origin;
    ProgressReceiver progress;
  };
  struct PlanningGameDataDownload {
    // The plan window keeps a result only for the ticket it waits for.
    PlanTicket ticket;
  };
  struct CheckingGameDataUpdates {};
  struct ValidatingGameData {
    std::optional<ProgressPair> last_progress;
    ProgressReceiver progress;
  };
  struct BatchRender {
    util::threads::Shared<BatchExportProgress> batch;
  };
  struct ReconcilingIndex {
    std::optional<ProgressPair> last_progress;
    ProgressReceiver progress;
  };
  struct SendingReplaysToHullforge {
    std::optional<ProgressPair> last_progress;  // (sent, total)
    ProgressReceiver progress;
  };
  struct LoadingRowSummaries {
    WorkspaceId workspace;
  };
  struct ReadingReplayDirectory {
    util::ui_channel::UiReceiver<ListingEvent> progress;
    WorkspaceId workspace;
  };
  struct ScanningDirectory {
    util::ui_channel::UiReceiver<ListingEvent> progress;
    WorkspaceId workspace;
  };
  // A message that becomes a toast when the task ends; shows nothing while it runs.
  struct Notify {
    std::uint8_t level = 1;  // 0 success, 1 info, 2 warning, 3 error
    std::string text;
  };

  std::variant<LoadingGameData, LoadingBuild, LoadingReplay, DownloadingUpdate, PopulatingPlayerInspector,
               LoadingPersonalRating, DownloadingGameData, PlanningGameDataDownload, CheckingGameDataUpdates,
               ValidatingGameData, BatchRender, ReconcilingIndex, SendingReplaysToHullforge, LoadingRowSummaries,
               ReadingReplayDirectory, ScanningDirectory, Notify>
      value;
};

// What a running task shows: a busy spinner with a label, or a bar filled to `fraction` with the
// text inside it (no percentage, no animation).
struct StatusLine {
  enum class Kind : std::uint8_t { Spinner, Bar };
  Kind kind = Kind::Spinner;
  std::string text;
  float fraction = 0.0F;
  bool operator==(const StatusLine&) const = default;
};

// Draws status lines; the status area implements it with the GUI library.
class StatusLineSink {
 public:
  virtual ~StatusLineSink() = default;
  virtual void draw(const StatusLine& line) = 0;
};

// None while the task runs; else its result or the error that ended it.
using TaskOutcome = std::optional<BackgroundTaskOutcome>;

// One tracked job: its kind and the receiving end of its result channel.
struct BackgroundTask {
  BackgroundTaskKind kind;
  std::optional<util::ui_channel::UiReceiver<BackgroundTaskOutcome>> receiver;

  // The outcome, or none with the status line drawn. A job that ended without a result gives the
  // error "Background task completed".
  [[nodiscard]] TaskOutcome status_ui(StatusLineSink& area, const util::ui_channel::GuiHandle& gui);
  // The outcome without drawing. A job that ended without a result releases the receiver and
  // gives NoReceiver.
  [[nodiscard]] TaskOutcome poll(const util::ui_channel::GuiHandle& gui);
  // Takes the newest (done, total) report of a progress kind into its last_progress.
  void update_progress(const util::ui_channel::GuiHandle& gui);
};

// The status line of a running task from its current state, in the current locale; none for the
// kinds that show nothing.
std::optional<StatusLine> status_line(const BackgroundTaskKind& kind);

// (current_index + the current replay's part) / replay_count, within 0 and 1; 0 for an empty batch.
float batch_fraction(const BatchExportProgress& batch);

}  // namespace quillhaven::state::task
