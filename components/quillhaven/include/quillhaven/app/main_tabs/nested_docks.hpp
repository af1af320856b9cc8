#pragma once
// The main tabs that hold a dock of their own (player tracker, statistics) and the mod manager's panels.
// Their layouts live in the persisted records; a dock body takes its layout out for the frame and puts it
// back, so no lock is held while widgets are drawn, and counts a write only when the user changed the layout.
// The mod manager's panes instead draw on its record in place, holding the write lock for the frame.

#include "quillhaven/app/main_tabs/tab_viewer.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillhaven::app::main_tabs {

// SipHash-1-3 with both keys 0 over the dock's structure: every surface, every node's kind (and a split's
// fraction), each tab area's tabs and active tab. Rectangles and scroll positions do not count, so a
// resized window leaves it as it was.
std::uint64_t dock_layout_fingerprint(const StatsDock& dock);
std::uint64_t dock_layout_fingerprint(const PlayerTrackerDock& dock);

// True when one of the three sub-tabs is in no tab area, or the layout does not hold together.
bool player_tracker_dock_needs_reset(const PlayerTrackerDock& dock);
// The tab bodies' name for the same test.
inline bool player_tracker_dock_incomplete(const PlayerTrackerDock& dock) {
  return player_tracker_dock_needs_reset(dock);
}
PlayerTrackerDock default_player_tracker_dock();
// True unless some area holds an Overview and some area a Charts tab, in a layout that holds together.
bool stats_dock_incomplete(const StatsDock& dock);
// Overview on the left, Charts with chart id 0 on the right, half and half.
StatsDock default_stats_dock();
std::size_t chart_tab_count(const StatsDock& dock);

// Gives each request, in order, the next chart id (one counted settings write each) and appends a Charts tab
// with it to the named tab area, in front; an area that is not a tab area gets nothing.
void apply_add_chart_requests(quillhaven_config::settings::SettingsHandle& settings, StatsDock& dock,
                              std::span<const AddChartRequest> requests);
// Copies the statistics settings into the session statistics' filters without counting a write.
void refresh_session_stats_filters(state::tab_state::TabState& state);

// The side panels' widths: each at least its minimum, whatever is left for the mod table.
ModManagerPanels mod_manager_panel_widths(ModManagerPanels wanted);

// The translated title of a player tracker sub-tab.
std::string player_tracker_tab_title(PlayerTrackerSubTab tab);

void player_tracker_body(AppTabViewer& viewer);
void stats_body(AppTabViewer& viewer);
void show_mod_manager_tab(AppTabViewer& viewer);

}  // namespace quillhaven::app::main_tabs
