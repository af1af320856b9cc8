#pragma once
// Puts the settings tab into the application: its body in the main dock, the program's folder picker, the
// GUI's zoom and theme, the game-data load and the index job.

#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/ui/settings/tab/settings_tab.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace quillhaven::ui::settings::tab {

struct SettingsTabWiring {
  // Starts "load-game-data" with the game folder services of the application.
  std::function<state::task::BackgroundTask(state::tab_state::TabState&, const std::filesystem::path&)>
      start_game_data_load;
  data::game_data_cache::CacheJobs cache_jobs;
  SectionBodies bodies;
  // The picker to ask; none asks the application's own picker (`App::menu_ports.pick`).
  std::shared_ptr<app::menus::FolderPicker> picker;
};

// A folder picker over `App::menu_ports.pick`; without that port, asking says that the picker is not
// available.
std::shared_ptr<app::menus::FolderPicker> app_folder_picker(app::shell::App& app);

// Applies a theme setting that differs from the GUI's preference: the new effective theme into the working
// state and its style onto the GUI. Run before the dock, so a theme chosen on the tab shows in the next frame.
void follow_theme_setting(state::tab_state::TabState& state, app::gui_setup::GuiOptions& options);

// Fills `settings_root` of the main tabs and the frame step that follows the theme setting. The tab lives
// as long as the App's tab bodies.
std::shared_ptr<SettingsTab> wire_settings_tab(app::shell::App& app, SettingsTabWiring wiring);

}  // namespace quillhaven::ui::settings::tab
