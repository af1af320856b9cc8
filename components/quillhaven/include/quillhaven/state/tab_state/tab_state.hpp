#pragma once
// The application's working state: what the tabs, windows, menus and background work share while the
// program runs. Only the GUI thread holds it; background work gets new references on the shared
// handles it needs, never the state itself.

#include "krev_replay_insights/cap_layout/layout.hpp"
#include "quillhaven/state/dock/layout.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven/state/records/records.hpp"
#include "quillhaven/state/replay_workspace/replay_workspace.hpp"
#include "quillhaven/state/tab_state/replay_folder.hpp"
#include "quillhaven/state/tab_state/window_geometry.hpp"
#include "quillhaven/state/tabs/app_tab.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/state/task/save_task.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven/util/threads/wakeup.hpp"
#include "quillhaven/util/ui_channel/default_gui.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/settings/store.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"
#include "quillhaven_viewmodel/proxy/proxy.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillhaven_config::tables {
class Runtime;
}

namespace quillhaven::viewport_3d {
class Viewport3dRenderer;
}

namespace quillhaven::armor_common::armor_viewer_state {
struct ArmorViewerState;
}

namespace quillhaven::ui::player_tracker {
struct TrackerIndexJobs;
}

namespace quillhaven::state::tab_state {

// What the settings tab shows of the game-data cache folder; the tab computes it when it is absent.
struct GameDataCacheSummary;

namespace cfg = quillhaven_config::settings;

// The theme the GUI is drawn in.
enum class Theme : std::uint8_t { Dark, Light };

// Replay file paths already sent to Hullforge.
using SentStore = std::unordered_set<std::string>;
// (window kind, viewport id) of each open secondary window.
using OpenWindows = std::vector<std::pair<std::uint8_t, std::uint64_t>>;

// The handles that the periodic save and the legacy migration take: the seven of the settings side, in this
// order, and the table-kept records.
struct PersistedHandles {
  std::shared_ptr<cfg::SettingsHandle> settings;
  std::shared_ptr<quillhaven_viewmodel::player_tracker::SharedPlayerTracker> player_tracker;
  util::threads::Shared<SentStore> sent_replays;
  std::shared_ptr<cfg::Guarded<cfg::ReplaySort>> replay_sort;
  std::shared_ptr<cfg::Guarded<cfg::WindowSizes>> window_sizes;
  util::threads::Shared<OpenWindows> open_windows;
  std::shared_ptr<util::threads::Wakeup> save_wakeup;
  std::shared_ptr<records::PersistedRecordsHandle> records;
  std::shared_ptr<task::SaveStatus> save_status = std::make_shared<task::SaveStatus>();
};
}  // namespace quillhaven::state::tab_state

namespace quillhaven::task::twitch {

// The Twitch chat monitor's handle: its shared state and update channel; task/twitch defines it.
class TwitchClient;
}  // namespace quillhaven::task::twitch

namespace quillhaven::state::tab_state {

// One POST to the outside ship-build statistics site, by its path under the site's address.
struct HullforgeRequest {
  std::string path;
  std::string content_type;
  std::string body;
};

// The HTTP client of the outside ship-build statistics site. The networking layer implements it;
// the working state only holds it. Safe for concurrent use.
class HullforgeClient {
 public:
  virtual ~HullforgeClient() = default;
  // The answer's status, or why there was none. The answer's body is not read. Texts never carry the
  // request's headers or credentials.
  [[nodiscard]] virtual std::expected<std::uint16_t, std::string> post(const HullforgeRequest& request) const {
    (void)request;
    return std::unexpected(std::string("the build site is not available"));
  }
};
// Builds that client without a proxy; the error is the client library's text.
using HullforgeClientBuilder = std::function<std::expected<std::shared_ptr<HullforgeClient>, std::string>()>;

// One job for the networking thread; the networking layer defines what it carries.
class NetworkJob {
 public:
  virtual ~NetworkJob() = default;
};
// The sending end of the networking thread's job queue: hands the job back when that thread has ended.
class NetworkJobSender {
 public:
  virtual ~NetworkJobSender() = default;
  virtual std::unique_ptr<NetworkJob> send(std::unique_ptr<NetworkJob> job) = 0;
};
// The receiving end of the networking thread's results. Dropping it marks the channel closed, so what the
// thread sends afterwards is not delivered.
class NetworkResultReceiver {
 public:
  virtual ~NetworkResultReceiver() = default;
};

// A toast notification. Information and warning toasts have a close button, errors do not; a
// configuration problem drops the lifetime and turns the close button on.
struct Toast {
  enum class Level : std::uint8_t { Info, Warning, Error, Success };
  static constexpr float kLifetimeSeconds = 3.5F;
  Level level = Level::Info;
  std::string text;
  std::optional<float> lifetime_seconds = kLifetimeSeconds;
  bool closable = true;

  static Toast make(Level level, std::string text) {
    return {level, std::move(text), kLifetimeSeconds, level == Level::Info || level == Level::Warning};
  }
};

}  // namespace quillhaven::state::tab_state

namespace quillhaven::util::threads {
// A toast added from any thread (a worker's error, a peer's message) shows without waiting for input.
template <>
struct ChangeWatch<std::vector<state::tab_state::Toast>> {
  static constexpr bool enabled = true;
  static std::size_t mark(const std::vector<state::tab_state::Toast>& toasts) noexcept { return toasts.size(); }
  static bool changed(std::size_t before, const std::vector<state::tab_state::Toast>& toasts) noexcept {
    return toasts.size() != before;
  }
  static void notify() noexcept {
    try {
      ui_channel::wake_gui();
    } catch (...) {
      // Only an allocation failure gets here; the toast shows at the next frame.
    }
  }
};
}  // namespace quillhaven::util::threads

namespace quillhaven::state::tab_state {

// The expected values of the personal rating, once loaded.
struct PersonalRatingData {
  mutable std::shared_mutex lock;
  std::shared_ptr<const krev_replay_insights::expected_values::ExpectedValuesData> data;
  // The last download of the expected values failed (its text); cleared once values are loaded.
  std::optional<std::string> fetch_error;
};

// A Search tab row's request for a found replay: open it in the inspector, or render it to a video.
struct SearchOpenRequest {
  std::filesystem::path path;
  bool render = false;
};

class TabState {
 public:
  // Everything at its defaults; the application object then fills in the runtime, the database
  // pool, the loaded settings and records and the running GUI context. There is no working state
  // without the Hullforge client: a failed build panics with "failed to build Hullforge HTTP client".
  static std::unique_ptr<TabState> create(const HullforgeClientBuilder& build_hullforge_client);

  TabState(const TabState&) = delete;
  TabState& operator=(const TabState&) = delete;

  PersistedHandles persisted_handles() const {
    return {settings,     player_tracker, sent_replays, replay_sort, window_sizes,
            open_windows, save_wakeup,    records,      save_status};
  }

  // Persisted records.
  std::shared_ptr<cfg::SettingsHandle> settings = std::make_shared<cfg::SettingsHandle>();
  std::shared_ptr<quillhaven_viewmodel::player_tracker::SharedPlayerTracker> player_tracker =
      quillhaven_viewmodel::player_tracker::new_player_tracker();
  util::threads::Shared<SentStore> sent_replays = util::threads::make_shared_locked<SentStore>();
  std::shared_ptr<cfg::Guarded<cfg::ReplaySort>> replay_sort = std::make_shared<cfg::Guarded<cfg::ReplaySort>>();
  std::shared_ptr<cfg::Guarded<cfg::WindowSizes>> window_sizes = std::make_shared<cfg::Guarded<cfg::WindowSizes>>();
  util::threads::Shared<OpenWindows> open_windows = util::threads::make_shared_locked<OpenWindows>();
  util::threads::Shared<std::optional<MainWindowGeometry>> main_window_geometry =
      util::threads::make_shared_locked<std::optional<MainWindowGeometry>>();
  std::shared_ptr<util::threads::Wakeup> save_wakeup = std::make_shared<util::threads::Wakeup>();
  std::shared_ptr<records::PersistedRecordsHandle> records = std::make_shared<records::PersistedRecordsHandle>();
  // What the window says about the save task's latest save.
  std::shared_ptr<task::SaveStatus> save_status = std::make_shared<task::SaveStatus>();

  // Services and shared handles of the shell.
  std::shared_ptr<HullforgeClient> hullforge_client;
  std::shared_ptr<NetworkJobSender> event_listener;  // none until the networking thread runs
  std::shared_ptr<quillhaven::task::twitch::TwitchClient> twitch_client;
  // The outbound proxy chosen at start; none for direct connections.
  std::optional<quillhaven_viewmodel::proxy::ResolvedProxy> proxy;
  util::ui_channel::GuiHandle gui_context;
  util::threads::Shared<std::vector<Toast>> toasts = util::threads::make_shared_locked<std::vector<Toast>>();
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime;
  std::optional<quillhaven_config::db::DbPool> db_pool;
  std::shared_ptr<PersonalRatingData> personal_rating_data = std::make_shared<PersonalRatingData>();
  util::ui_channel::UiReceiver<task::BackgroundTaskOutcome> task_results;
  util::ui_channel::QueueHandle<task::BackgroundTaskOutcome> task_results_queue;
  std::shared_ptr<std::mutex> parser_lock = std::make_shared<std::mutex>();
  // One choice for every renderer window: do not warn again about a missing GPU video encoder.
  std::shared_ptr<std::atomic<bool>> gpu_encoder_warning_suppressed = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<krev_replay_insights::cap_layout::SharedCapLayoutDb> shared_replay_map =
      std::make_shared<krev_replay_insights::cap_layout::SharedCapLayoutDb>();

  // Game data.
  std::shared_ptr<data::game_data::GameDataRegistry> krev_data;
  std::vector<std::uint32_t> available_builds;
  std::uint32_t current_build = 0;
  std::vector<std::pair<std::string, std::uint32_t>> builds_with_updates;
  std::vector<std::pair<std::string, std::uint32_t>> builds_failing_validation;
  std::optional<std::string> data_repository_override;
  bool updates_check_running = false;
  bool validation_running = false;
  bool game_dir_invalid = false;
  // A configuration problem (game folder, Twitch token) waits in the settings; the dock marks the tab.
  bool settings_need_attention = false;
  // Every main tab header drawn this frame with its rectangle, in drawing order; emptied before the dock draws.
  std::vector<std::pair<tabs::AppTab, dock::Rect>> tab_header_rects;
  // Filled by the settings body when it first needs it in a draw; every other tab body clears it.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> cache_usage;
  std::shared_ptr<const GameDataCacheSummary> game_data_cache_summary;

  // The replays-folder watch: both set while a watch works, both empty otherwise.
  std::unique_ptr<FsWatcher> replay_watcher;
  std::optional<util::ui_channel::UiReceiver<ReplayFolderEvent>> watcher_events;
  std::optional<ParserSender> parser_sender;

  // Replay workspaces and session statistics. Workspace 0 is the default one; ids are never reused.
  replay_workspace::ReplayWorkspace replay_workspace;
  std::map<task::WorkspaceId, replay_workspace::ReplayWorkspace> workspaces;
  std::uint64_t next_workspace_id = 1;
  task::WorkspaceId active_workspace{0};
  std::optional<task::SourceId> live_source_cache;
  std::optional<std::vector<std::filesystem::path>> pending_session_stats_additions;
  bool replace_session_stats = true;  // the first additions replace the session statistics
  std::vector<task::BackgroundTask> background_tasks;
  // Tasks started where the list cannot be reached; the status row moves them into the list.
  util::ui_channel::QueueHandle<task::BackgroundTask> new_tasks =
      std::make_shared<util::ui_channel::UiQueue<task::BackgroundTask>>();
  // Cleared while a game-data load that the settings tab started runs; set again when any load ends.
  bool krev_dir_editable = true;
  // A copy of each mod the user switches on or off. Nothing reads them yet; the queue is kept for the whole run
  // so a send never fails.
  util::ui_channel::QueueHandle<tabs::mods::ModInfo> mod_actions =
      std::make_shared<util::ui_channel::UiQueue<tabs::mods::ModInfo>>();
  util::ui_channel::UiSender<tabs::mods::ModInfo> mod_action_sender{mod_actions};

  // The armor viewer tab's state, made on first use (armor_viewer_of): its panes hold GPU meshes and job
  // ends, which this record's area cannot know.
  std::shared_ptr<armor_common::armor_viewer_state::ArmorViewerState> armor_viewer;
  // The 3D viewport's shared GPU objects, built on first need once a GPU context exists.
  std::shared_ptr<viewport_3d::Viewport3dRenderer> viewport_3d_renderer;
  // The player tracker's index reads in flight, made on first use (tracker_index_jobs_of).
  std::shared_ptr<ui::player_tracker::TrackerIndexJobs> tracker_index_jobs;
  Theme effective_theme = Theme::Dark;

  // Requests and collaboration.
  std::optional<std::string> pending_search_request;
  // Set by a Search tab row (a newer one replaces it), carried out after the dock in the same frame.
  std::optional<SearchOpenRequest> search_open_request;
  // The next frame brings the Search tab to the front, opening it when it is closed.
  bool focus_search_tab = false;
  std::optional<ui_memory::ConfirmationRequest> pending_confirmation;  // the one being shown
  bool refresh_persisted_data_requested = false;                       // opens the refresh window once
  palette::PaletteState palette;
  std::string join_token_text;
  std::set<std::uint64_t> seen_session_boards;
  std::uint64_t next_session_replay_id = 1;
  bool show_network_warning = false;
  bool join_pending = false;
  bool host_pending = false;

 private:
  TabState(util::ui_channel::UiReceiver<task::BackgroundTaskOutcome> results);
};

// Sets the stored choice not to warn about a missing GPU video encoder before any renderer window opens.
void adopt_gpu_encoder_warning_setting(TabState& state);

// Tells whether the settings were written since `last_seen`, and moves `last_seen` on. Several writes
// between two frames are one change.
bool settings_changed_since(const cfg::SettingsHandle& settings, std::uint64_t& last_seen);
// The same over everything persisted beside the settings: the settings and the table-kept records.
bool persisted_changed_since(const TabState& state, std::uint64_t& last_seen);

}  // namespace quillhaven::state::tab_state
