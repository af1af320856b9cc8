#pragma once
// The legacy state file `app.ron`: its root record, the tab state and settings records it holds,
// and the start-up step that finds, reads, migrates and retires the file.

#include "quillhaven/db/migrate_ron/legacy_records.hpp"
#include "quillhaven/db/migrate_ron/legacy_text_reader.hpp"
#include "quillhaven/state/armor_viewer/defaults.hpp"
#include "quillhaven/state/render_options/render_options.hpp"
#include "quillhaven/state/tabs/mod_manager_types.hpp"
#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quillhaven::db::migrate_ron {

namespace cfg = quillhaven_config::settings;

// The old settings record. Member initialisers are the values of fields a stored record leaves out.
struct LegacySettings {
  std::filesystem::path current_replay_path;
  std::string krev_dir = "C:\\Games\\Brinmoor";
  std::optional<std::string> locale = "en";
  cfg::ReplaySettings replay_settings;
  bool check_for_updates = true;
  bool send_replay_data = false;
  util::threads::Shared<std::unordered_set<std::string>> sent_replays =
      util::threads::make_shared_locked<std::unordered_set<std::string>>();
  bool has_052_game_params_fix = false;
  std::shared_ptr<quillhaven_viewmodel::player_tracker::SharedPlayerTracker> player_tracker =
      quillhaven_viewmodel::player_tracker::new_player_tracker();
  std::optional<cfg::Token> twitch_token;  // a credential
  std::string twitch_monitored_channel;
  std::optional<std::string> constants_file_commit;
  bool debug_mode = false;
  bool build_consent_window_shown = false;
  bool language_selection_shown = false;
  state::render_options::SavedRenderOptions renderer_options;
  bool session_stats_limit_enabled = false;
  std::uint64_t session_stats_game_count = 20;  // may be 0; users must not divide by it unchecked
  cfg::DivisionFilter session_stats_division_filter = cfg::DivisionFilter::All;
  std::set<std::string> session_stats_game_mode_filter;  // ordered by bytes
  state::tabs::stats::SessionStats session_stats;
  bool suppress_gpu_encoder_warning = false;
  bool enable_logging = true;
  std::string collab_display_name;
  bool suppress_p2p_ip_warning = false;
  bool disable_auto_open_session_windows = false;

  // The record that stands in for a missing `settings`: as above, but with the game-params fix applied.
  static LegacySettings defaults();
  static std::size_t field_from_name(std::string_view field);
  [[nodiscard]] static LegacyResult<LegacySettings> deserialize_legacy(LegacyTextReader& reader,
                                                                       RecordEntry entry = RecordEntry::Named);
};

// The persisted part of the old working state.
struct LegacyTabState {
  LegacySettings settings = LegacySettings::defaults();
  std::string output_dir;
  bool auto_load_latest_replay = true;
  util::threads::Shared<cfg::ReplaySort> replay_sort =
      util::threads::make_shared_locked<cfg::ReplaySort>();  // Asc(ShipClass)
  state::tabs::mods::ModManagerInfo mod_manager_info;
  StatsDockLayout stats_dock_state = state::dock::new_layout(std::vector{state::tabs::stats::StatsSubTab::overview()});
  std::uint64_t next_chart_tab_id = 0;
  ChartConfigs chart_configs;
  state::armor_viewer::ArmorViewerDefaults armor_viewer_defaults;

  static LegacyTabState defaults() { return {}; }
  static std::size_t field_from_name(std::string_view field);
  // Starts at the `(`; the caller has checked the record name.
  [[nodiscard]] static LegacyResult<LegacyTabState> deserialize_legacy(LegacyTextReader& reader);
};

// The root record of the entry "app".
struct LegacyQuillhavenApp {
  LegacyTabState tab_state;
};

// Reads the text of the entry "app" with a fresh reader (its own attributes only) and requires its end.
[[nodiscard]] LegacyResult<LegacyQuillhavenApp> read_legacy_state(std::string_view app_text);

// The text of the entry "app" of the whole file (a map of strings to strings); none when the file's
// map does not read, has no such entry or the entry is empty.
std::optional<std::string> read_legacy_app_entry(std::string_view file_text);

enum class DatabaseStatus { Unavailable, MigrationPending, MigrationCompleted };

// Converts the legacy state and writes it into the database; an error text must not quote credentials.
using MigrateLegacyFn = std::function<std::expected<void, std::string>(const LegacyQuillhavenApp&)>;

inline constexpr std::string_view LEGACY_STATE_FILE = "app.ron";
inline constexpr std::string_view MIGRATED_STATE_FILE = "app.ron.migrated";

// The start-up step: when the database is unavailable or not yet migrated, reads `app.ron` from
// `app_data_dir`, logs the outcome (as the application object's events) and, when the database is open,
// runs `migrate`. The file is retired only after a successful migration: the kept `app.ron.migrated` has
// the credentials blanked and is owner-only. Returns the legacy state for the caller to convert, or none
// when there is none.
std::optional<LegacyQuillhavenApp> load_legacy_state_file(const std::optional<std::filesystem::path>& app_data_dir,
                                                     DatabaseStatus db, const MigrateLegacyFn& migrate);

}  // namespace quillhaven::db::migrate_ron
