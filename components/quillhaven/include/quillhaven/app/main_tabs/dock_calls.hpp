#pragma once
// Points the nested docks of the main tabs at the dock widget. Kept apart from the rest of the module so
// that the tab bodies and their tests do not need the widget's drawing code.

#include "quillhaven/app/main_tabs/tab_viewer.hpp"

namespace quillhaven::app::main_tabs {

// Sets `show_player_tracker_dock` and `show_stats_dock` to the dock widget; the statistics dock gets an add
// button after the headers of every tab area.
void use_dock_widget(TabBodies& bodies);

}  // namespace quillhaven::app::main_tabs
