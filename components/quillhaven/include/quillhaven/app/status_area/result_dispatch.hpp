#pragma once
// Where the outcome of a finished background task becomes visible state: each result kind goes to
// its handler, and a failed task becomes a log line and an error toast (or the download plan window
// for a replay whose build is missing). Runs on the GUI thread, one outcome per call.

#include "quillhaven/state/task/background_task_result.hpp"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace quillhaven::state::tab_state {
class TabState;
}
namespace quillhaven::app::download_dialog {
struct GameDataDownloadDialog;
}

namespace quillhaven::app::status_area {

// The handlers of the result kinds, one per group; each takes the whole result.
class ResultHandlers {
 public:
  virtual ~ResultHandlers() = default;
  // DataLoaded, BuildDataLoaded.
  virtual void game_data_loaded(state::task::BackgroundTaskResult result) = 0;
  // GameDataDownloaded, GameDataDownloadPlanned, GameDataUpdatesChecked, GameDataValidated.
  virtual void game_data_cache(state::task::BackgroundTaskResult result) = 0;
  // ReplayLoaded, PopulatePlayerInspectorFromReplays, PersonalRatingDataLoaded.
  virtual void replay_loaded(state::task::BackgroundTaskResult result) = 0;
  // ReconcileIndexComplete, RowSummariesLoaded, DirectoryIngested, DirectoryScanned.
  virtual void replay_directory(state::task::BackgroundTaskResult result) = 0;
};

// Which handler a result kind goes to; none for the kinds that are dropped.
enum class ResultRoute : std::uint8_t { Dropped, GameDataLoad, GameDataCache, ReplayLoad, ReplayDirectory };
ResultRoute route_of(const state::task::BackgroundTaskResult& result);

struct DispatchContext {
  state::tab_state::TabState& state;
  // Absent in an App without its services: a missing build then only logs and shows nothing.
  download_dialog::GameDataDownloadDialog* download_plan = nullptr;
  ResultHandlers* handlers = nullptr;
  // Checks the configured game folder again and records the outcome in the working state.
  std::function<void()> revalidate_game_dir;
};

// Consumes one outcome.
void poll_background_results(DispatchContext& context, state::task::BackgroundTaskOutcome outcome);

// A failed task, as poll_background_results handles it.
void handle_task_error(DispatchContext& context, const krev_core::ErrorReport& report);

// A named integer argument of a toast text, shown in plain decimal.
using ToastArg = std::pair<std::string_view, std::uint64_t>;

// The translated text of `key` (the key itself when no language has it) with each "%{name}" filled.
std::string toast_text(std::string_view key, std::initializer_list<ToastArg> args = {});

// Appends one toast of `level` with the default lifetime; the toast list's lock is held only for it.
enum class ToastLevel : std::uint8_t { Info, Success, Warning, Error };
void push_toast(state::tab_state::TabState& state, ToastLevel level, std::string_view key,
                std::initializer_list<ToastArg> args = {});

}  // namespace quillhaven::app::status_area
