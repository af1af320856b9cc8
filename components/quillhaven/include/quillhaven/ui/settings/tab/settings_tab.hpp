#pragma once
// The settings tab: one column of seven framed sections that edit the shared settings record directly,
// and the game-data cache block under the game folder section. The application, game folder, cache and
// replay sections are drawn here; the Discord, clan sharing, session and Twitch sections come in as
// bodies, and an empty one shows that the feature is not available.

#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/data/game_data_cache/game_data_cache.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/task/background_task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::ui::settings::tab {

namespace cfg = quillhaven_config::settings;

// The sections that other features draw inside their frames.
struct SectionBodies {
  std::function<void()> discord;
  std::function<void()> clan;
  std::function<void()> session;
  std::function<void()> twitch;
};

// What the tab reaches beyond the working state. An empty one leaves its step out, or shows its feature as
// not available where the user asks for it.
struct SettingsTabPorts {
  // The program's folder picker: asked on one frame, answered on a later one.
  app::menus::FolderPicker* picker = nullptr;
  // Starts "load-game-data" for a folder; the tab appends the task.
  std::function<state::task::BackgroundTask(state::tab_state::TabState&, const std::filesystem::path&)>
      start_game_data_load;
  // Recomputes the working state's game_dir_invalid from krev_dir.
  std::function<void(state::tab_state::TabState&)> game_dir_is_valid;
  // The cache's background jobs; without them Check for Updates and Validate Cache are not available.
  data::game_data_cache::CacheJobs cache_jobs;
  std::function<void(const std::filesystem::path&)> open_in_explorer;
  // The application-data folder and the default game-data cache folder; none when they cannot be found.
  std::function<std::optional<std::filesystem::path>()> app_data_dir;
  std::function<std::optional<std::filesystem::path>()> default_game_data_dir;
  // The GUI's live zoom factor; without one the slider shows and edits the setting alone.
  std::function<std::optional<float>()> live_zoom;
  std::function<void(float)> set_live_zoom;
  // Reloads the game's own translations of the loaded game data, then the texts of open battle reports.
  std::function<void(state::tab_state::TabState&, std::string_view code)> reload_translations;
  // "Index All Replays": the reconcile job, none when the working state lacks what it needs.
  std::function<std::optional<state::task::BackgroundTask>(state::tab_state::TabState&)> index_all_replays;
  // Whether game data, the database and the runtime are there for a pass over all replays.
  std::function<bool(const state::tab_state::TabState&)> can_index_replays;
  // Hands the export settings to the running background replay parser.
  std::function<void(bool auto_export_data, const std::string& path, cfg::ReplayExportFormat format)>
      send_export_settings;
};

// Which row asked the folder picker; its answer goes there.
enum class PickTarget : std::uint8_t { None, GameFolder, CacheFolder, ExportFolder };

// What the tab keeps between frames beside the working state.
struct SettingsTab {
  SettingsTabPorts ports;
  SectionBodies bodies;
  PickTarget pending_pick = PickTarget::None;
};

// The whole tab body, once per frame.
void show_settings_tab(state::tab_state::TabState& state, SettingsTab& tab);

// Its sections, each drawn inside its frame.
void show_application_section(state::tab_state::TabState& state, SettingsTab& tab);
void show_krev_dir_row(state::tab_state::TabState& state, SettingsTab& tab);
// The block under the game folder section: auto-dump checkbox, cache folder row, usage and maintenance rows.
void show_game_data_cache_block(state::tab_state::TabState& state, SettingsTab& tab);
void show_replay_section(state::tab_state::TabState& state, SettingsTab& tab);

// Above the replay listing while there is no game data because the game folder is unset or unusable:
// says so, with the Choose button of the game folder row.
void show_game_folder_notice(state::tab_state::TabState& state, SettingsTab& tab);

// Takes the picker's answer (once) and hands it to the row that asked.
void take_picked_folder(state::tab_state::TabState& state, SettingsTab& tab);

// Reloads the game's own catalogue of `code` (or "en") into every loaded build of the installation; the
// outcome is only logged.
void reload_game_translations(state::tab_state::TabState& state, std::string_view code);

// The error red for the theme in effect.
std::uint32_t error_red(bool light);

}  // namespace quillhaven::ui::settings::tab
