#pragma once
// The main window's dock of `AppTab`s: its default arrangement, how it comes back from the stored records
// at start and goes back into them when the user rearranges it.

#include "quillhaven/app/dock/widget.hpp"
#include "quillhaven/state/dock/layout.hpp"
#include "quillhaven/state/records/records.hpp"
#include "quillhaven/state/tabs/app_tab.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace quillhaven::app::main_dock {

using MainDock = state::dock::DockLayout<state::tabs::AppTab>;

// One area holding ReplayParser (workspace 0), Stats, PlayerTracker, Search, ArmorViewer, Unpacker and
// Settings, in this order, the first active.
MainDock default_main_dock();

// The stored layout when there is one, else the default. Replay tabs of workspaces that no longer exist
// are dropped; a layout left broken or empty gives way to the default.
MainDock restore_main_dock(const state::records::PersistedRecordsHandle& records,
                           const std::function<bool(std::uint64_t workspace)>& workspace_exists);

// Puts the layout into the records for the next save (this counts as a change there).
void store_main_dock(state::records::PersistedRecordsHandle& records, const MainDock& dock);

// Draws the dock over the rest of the current window. A changed layout is stored in `records` (when
// given); a layout that cannot be drawn is first replaced by the default.
dock::DockResult show_main_dock(MainDock& dock, dock::TabViewer<state::tabs::AppTab>& viewer,
                                state::records::PersistedRecordsHandle* records);

// Makes an existing tab the active one of its area; the focused area stays. False when the tab is absent.
bool bring_to_front(MainDock& dock, const state::tabs::AppTab& tab);
// Whether the tab is in the dock and the active one of its area.
bool is_in_front(const MainDock& dock, const state::tabs::AppTab& tab);

}  // namespace quillhaven::app::main_dock
