#pragma once
// The game-data download dialog: one row per missing game build with its availability in the data
// repository and a tick box. Every frame while it is open it asks for a download plan when the ticked
// builds change, shows its window and carries out the button that was pressed.

#include "quillhaven/data/game_data_cache/game_data_cache.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/task/workspace_loads/workspace_loads.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::app::download_dialog {

struct DownloadAvailability {
  enum class Kind : std::uint8_t { Resolving, Exact, Nearest, Unpublished, Unreachable };
  Kind kind = Kind::Resolving;
  // The nearest published version and build, for Nearest.
  std::string nearest_version;
  std::uint32_t nearest_build = 0;

  bool downloadable() const { return kind == Kind::Exact || kind == Kind::Nearest; }
  bool operator==(const DownloadAvailability&) const = default;
};

struct DownloadRow {
  std::string version;  // "major.minor.patch"
  DownloadAvailability availability;
  std::uint32_t build = 0;
  bool ticked = false;
  // How many replays need this build, when the opener knows.
  std::optional<std::uint64_t> replays_needing;

  // Only builds the repository publishes (exactly or nearly) can be ticked.
  bool tickable() const { return availability.downloadable(); }
  bool operator==(const DownloadRow&) const = default;
};

// One build of a ready plan.
struct DownloadPlanBuild {
  std::string version;
  std::uint32_t build = 0;
  std::uint64_t replays_needing = 0;
  DownloadAvailability availability;
  bool operator==(const DownloadPlanBuild&) const = default;
};

struct DownloadPlan {
  std::uint64_t unique_missing_objects = 0;
  std::vector<DownloadPlanBuild> builds;
  bool operator==(const DownloadPlan&) const = default;
};

struct DownloadPlanState {
  struct NotPlanned {
    bool operator==(const NotPlanned&) const = default;
  };
  struct Planning {
    bool operator==(const Planning&) const = default;
  };
  struct Failed {
    // The reason's catalogue key: worded at each draw, so that a change of language shows at once.
    std::string key;
    bool operator==(const Failed&) const = default;
  };
  std::variant<NotPlanned, Planning, Failed, DownloadPlan> value{NotPlanned{}};
  bool operator==(const DownloadPlanState&) const = default;
};

using Origin = data::game_data_cache::Origin;

struct GameDataDownloadDialog {
  enum class Phase : std::uint64_t { Open = 0, Planned = 1, Closed = 2 };
  Phase phase = Phase::Closed;
  std::set<std::uint32_t> planned_for;  // the ticked builds of the last plan request
  std::optional<std::uint64_t> plan_request;
  std::vector<DownloadRow> rows;
  Origin origin;
  DownloadPlanState plan;

  bool is_open() const { return phase != Phase::Closed; }
  // Opens the dialog on `rows`, with no plan yet.
  static GameDataDownloadDialog open(std::vector<DownloadRow> rows, Origin origin);

  // Merges the plan of `ticket` into the rows: each resolved build fills the first row still being
  // resolved with the same build and version, and ticks it when it can be downloaded. A plan for any
  // other ticket changes nothing. True when the plan was taken.
  bool apply_plan(state::task::PlanTicket ticket, const DownloadPlan& ready);
};

// Names the window's state and its parts as the rest of the shell calls them.
using DownloadPlanRow = DownloadRow;
using BuildAvailability = DownloadAvailability;
using PlanOutcome = DownloadPlanState;

enum class DownloadDialogAction : std::uint8_t { None = 0, Download = 1, Retry = 2, Dismiss = 3 };
using DownloadPlanAction = DownloadDialogAction;

// A replay needs a build that is neither installed nor cached: opens the window on that one build,
// ticked, for the replay (or for no one). An open window is left as it is; false then.
bool open_for_missing_build(GameDataDownloadDialog& dialog, std::uint32_t build, std::string version,
                            std::optional<std::filesystem::path> replay_path);

// A plan task ended: when the window still waits for that task's plan, the wait becomes the failure
// "Could not work out what needs fetching". A plan delivered with the task replaces it right after.
void plan_task_ended(GameDataDownloadDialog& dialog, state::task::PlanTicket ticket);

// The next plan request number of the process; every request gets a new one.
std::uint64_t next_plan_request_number();

// The size the body lays itself out in for a screen of `width` by `height` points.
std::pair<float, float> dialog_body_size(float width, float height);

// Keeps a plan result only while the dialog is open and the result answers its last request; a
// ready plan is merged as `GameDataDownloadDialog::apply_plan` does.
bool accept_plan_result(GameDataDownloadDialog& dialog, std::uint64_t plan_request, DownloadPlanState result);

// A plan job's result as the window shows it: each requested build with its availability.
DownloadPlan plan_of(const state::task::BackgroundTaskResult::GameDataDownloadPlanned& planned);

// Starts "plan-game-data-download" for the requested (build, version text) pairs.
using StartGameDataDownloadPlan = std::function<state::task::BackgroundTask(
    std::vector<std::pair<std::uint32_t, std::string>> builds, std::filesystem::path cache_folder,
    std::uint64_t plan_request, std::optional<std::string> repository_override)>;

struct DownloadDialogServices {
  StartGameDataDownloadPlan start_plan;
  data::game_data_cache::StartGameDataDownload start_download;
  // Lists a workspace's replays without the missing data (the application's directory read).
  std::function<bool(state::task::WorkspaceId)> start_replay_directory_read;
  qh_platform::EnvLookup env = qh_platform::process_env();
  // Draws the window body and returns the button pressed; download_dialog_body when empty.
  std::function<DownloadDialogAction(GameDataDownloadDialog&, std::pair<float, float>)> body;
};

// Step 1: asks for a plan when the ticked builds changed since the last one.
void request_plan_if_needed(GameDataDownloadDialog& dialog, state::tab_state::TabState& state,
                            const DownloadDialogServices& services);

// Step 3: carries out the button pressed.
void apply_action(GameDataDownloadDialog& dialog, DownloadDialogAction action, state::tab_state::TabState& state,
                  task::workspace_loads::PendingLoads& loads, const DownloadDialogServices& services);

// The frame's step, in the current ImGui frame; nothing while the dialog is closed.
void run_download_dialog(GameDataDownloadDialog& dialog, state::tab_state::TabState& state,
                         task::workspace_loads::PendingLoads& loads, const DownloadDialogServices& services);

// Which of the window's buttons are there and which answer a click, for the dialog as it is now.
struct DownloadButtons {
  bool select_all_row = false;  // "Check All" and "Uncheck All", for more than one row
  bool check_all = false;       // some tickable row is unticked
  bool uncheck_all = false;     // some tickable row is ticked
  bool download = false;        // a ready plan and a ticked tickable row
  bool retry = false;           // a failed plan or an unreachable row
  bool operator==(const DownloadButtons&) const = default;
};
DownloadButtons download_buttons(const GameDataDownloadDialog& dialog);

// Tick or untick every tickable row; the others stay as they are.
void check_all(GameDataDownloadDialog& dialog);
void uncheck_all(GameDataDownloadDialog& dialog);

// The window body in `size` (content width, list height): the intro, "Check All" and "Uncheck All"
// for more than one row, the rows with their tick boxes (only downloadable builds can be ticked), the
// plan's state and the buttons.
DownloadDialogAction download_dialog_body(GameDataDownloadDialog& dialog, std::pair<float, float> size);

}  // namespace quillhaven::app::download_dialog
