#pragma once
// The persisted state's way in and out of the database: the start-up load, the whole-state writer, the
// save task that runs it periodically and at exit, and the one-time move of the legacy state file.

#include "quillhaven/db/migrate_ron/legacy_state.hpp"
#include "quillhaven/state/records/records.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/task/save_task.hpp"
#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/settings/store.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::db {

using PersistedStateHandles = state::tab_state::PersistedHandles;  // the full-state writer's name for them

using quillhaven_config::db::DbError;
using quillhaven_config::db::DbPool;

// What the load and the save share besides the handles.
struct StateContext {
  state::tab_state::PersistedHandles handles;
  state::records::StoredForms forms;
  std::shared_ptr<const quillhaven_config::settings::CredentialProtector> protector;
  // Hands a saved search query to the Search tab (parsing it there); the error is the parse error's text.
  std::function<std::expected<void, std::string>(std::string_view query)> restore_search;
  // Settings rows that did not read at load; kept from one save to the next.
  std::shared_ptr<quillhaven_config::settings::Guarded<quillhaven_config::settings::UnreadableRows>> unreadable =
      std::make_shared<quillhaven_config::settings::Guarded<quillhaven_config::settings::UnreadableRows>>();
  // Credentials the load found in the clear, and a sealing rewrite not yet checkpointed (settings store).
  std::shared_ptr<std::atomic<bool>> clear_credentials = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> credentials_sealed_uncheckpointed = std::make_shared<std::atomic<bool>>(false);
  // False while the stored state may hold more than memory (a failed load): no save may write over it.
  std::shared_ptr<std::atomic<bool>> saving_allowed = std::make_shared<std::atomic<bool>>(true);
  // False while app.ron holds a state that did not reach the database: the next start must migrate it again.
  std::shared_ptr<std::atomic<bool>> may_mark_migration_completed = std::make_shared<std::atomic<bool>>(true);
  // Room the save task keeps beside the database for its final save (none when 0); see save_reserve_path.
  std::uint64_t save_reserve_bytes = std::uint64_t{8} << 20;

  quillhaven_config::settings::SettingsContext settings_context() const;
};

// Fills the working state from the database; the first failing statement ends it with its error. Logged
// under db::load.
[[nodiscard]] std::expected<void, DbError> load_app_state(const DbPool& pool, const StateContext& context);

// Writes the whole persisted state in one BEGIN IMMEDIATE transaction, so that a save cut short (even by a
// killed process) leaves the previous save whole. With `mark_migration_completed` the flag is stored in the
// same transaction. A record whose form cannot be written keeps its stored row and is logged; with
// `require_every_record` such a record fails the call before anything is written.
[[nodiscard]] std::expected<void, DbError> write_app_state(const DbPool& pool, const StateContext& context,
                                                           bool mark_migration_completed = false,
                                                           bool require_every_record = false);

enum class SaveOutcome { Saved, Held };
// One save of the save task: the whole state with `migration_completed` (unless a migration is still owed);
// held (nothing written) while saving is not allowed.
[[nodiscard]] std::expected<SaveOutcome, DbError> save_app_state(const DbPool& pool, const StateContext& context);

// After a failed load: copies the database beside itself with the SQLite backup API
// ("quillhaven.db.unloaded-<unix seconds>.bak", owner-only) and holds every save of this run.
std::optional<std::filesystem::path> hold_saves_after_failed_load(const DbPool& pool, StateContext& context);

// Geometry of the windows as the GUI reports it.
struct ViewportInfo {
  std::optional<std::array<float, 2>> inner_size;
  std::optional<std::array<float, 2>> outer_position;
  std::optional<bool> fullscreen;
  std::optional<bool> maximized;
};
class GeometrySource {
 public:
  virtual ~GeometrySource() = default;
  virtual std::optional<ViewportInfo> main_window() = 0;
  virtual float zoom_factor() = 0;
  virtual std::optional<ViewportInfo> viewport(std::uint64_t id) = 0;
};
// Records the main window (inner size times the zoom) and every open secondary window in the geometry map;
// a window the source does not know keeps its earlier entry.
void capture_window_geometry(GeometrySource& source, const state::tab_state::PersistedHandles& handles);

// The file beside the database that keeps room for the final save: allocated when the save task starts and
// the disk has room to spare, emptied when the final save finds the disk full, so that what the run holds
// (the session's games among it) is still written. The next start allocates it again. Only a regular file
// of this user with one link that holds nothing but zeros is ever touched.
std::filesystem::path save_reserve_path(const std::filesystem::path& database);

struct SaveTaskTiming {
  std::chrono::nanoseconds period = std::chrono::seconds(5);
  std::chrono::nanoseconds notify_delay = std::chrono::seconds(1);
  // How often the wait looks at the shutdown signal and the clock.
  std::chrono::nanoseconds poll = std::chrono::milliseconds(50);
  // The clock the ticks and the notify delay are measured on; empty is the steady clock.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

// Starts the save task on a thread of its own: a save every period (missed ticks caught up one by one), one
// `notify_delay` after the save notification, and a final one at shutdown. Logged under db::save.
state::task::SaveTask start_save_task(DbPool pool, std::shared_ptr<const StateContext> context,
                                      std::shared_ptr<GeometrySource> geometry, SaveTaskTiming timing = {});

// The legacy state converted into the current records; the shared parts are the legacy record's own handles.
struct ConvertedState {
  quillhaven_config::settings::PersistedTabState settings;
  state::records::PersistedRecords records;
  std::shared_ptr<quillhaven_viewmodel::player_tracker::SharedPlayerTracker> player_tracker;
  util::threads::Shared<state::tab_state::SentStore> sent_replays;
  quillhaven_config::settings::ReplaySort replay_sort;
};
ConvertedState convert_legacy_state(const migrate_ron::LegacyQuillhavenApp& legacy);
// Puts the converted state in place of the working state's records and shared parts.
void install_converted_state(ConvertedState converted, state::tab_state::TabState& state);
// Writes the installed state and `migration_completed` in one transaction; the tracker is written whole. A
// record this build cannot store fails it before anything is written, so app.ron stays for a later start.
[[nodiscard]] std::expected<void, DbError> migrate_legacy_state(const DbPool& pool, const StateContext& context);

// The start-up of the persisted state: opens the database, loads it (or moves app.ron into it once), and
// starts the save task. Without a database the state runs from app.ron or the defaults and nothing is saved.
struct PersistedStateStart {
  std::optional<std::filesystem::path> app_data_dir;
  std::filesystem::path database;
  state::records::StoredForms forms;
  std::function<std::expected<void, std::string>(std::string_view query)> restore_search;
  std::shared_ptr<GeometrySource> geometry;
  SaveTaskTiming timing;
  // False leaves the tracker import and the save task to start_state_saving, for a start-up that runs
  // them later in its order.
  bool start_saving = true;
};
struct PersistedStateRun {
  std::shared_ptr<StateContext> context;
  bool loaded = false;  // from the database or app.ron
  std::optional<DbError> open_error;  // the database could not be opened; nothing is saved
};
PersistedStateRun start_persisted_state(state::tab_state::TabState& state, state::task::SaveTask& save,
                                        PersistedStateStart options);
// With a database: folds the legacy tracker blob into the tables, then starts the save task over `context`.
// Without one nothing is saved this run.
void start_state_saving(state::tab_state::TabState& state, state::task::SaveTask& save,
                        std::shared_ptr<const StateContext> context, std::shared_ptr<GeometrySource> geometry = nullptr,
                        SaveTaskTiming timing = {});

}  // namespace quillhaven::db
