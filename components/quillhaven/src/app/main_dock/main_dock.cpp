/*
 * Creates, restores, shows and saves the layout of the main window's tabs. A stored layout is
 * repaired against the default one before use, and show_main_dock repairs it again on each call
 * and stores it when it changed.
 */
#include "quillhaven/app/main_dock/main_dock.hpp"

#include "quillhaven/app/dock/widget_impl.hpp"
#include "quillhaven/state/dock/ops.hpp"

#include <imgui.h>

namespace quillhaven::app::main_dock {

using state::tabs::AppTab;
using state::tabs::AppTabKind;

MainDock default_main_dock() {
  return state::dock::new_layout<AppTab>({AppTab::replay_parser(0), AppTab::of(AppTabKind::Stats),
                                          AppTab::of(AppTabKind::PlayerTracker), AppTab::of(AppTabKind::Search),
                                          AppTab::of(AppTabKind::ArmorViewer), AppTab::of(AppTabKind::Unpacker),
                                          AppTab::of(AppTabKind::Settings)});
}

// The stored layout is copied under the read lock, and the repairs and the workspace callback then
// work on the copy with the lock released.
MainDock restore_main_dock(const state::records::PersistedRecordsHandle& records,
                           const std::function<bool(std::uint64_t workspace)>& workspace_exists) {
  MainDock dock;
  {
    auto lock = records.read();
    if (!records.value().main_dock) return default_main_dock();
    dock = *records.value().main_dock;
  }
  const MainDock fallback = default_main_dock();
  if (state::dock::repair(dock, fallback)) return dock;
  // Replay tabs of workspaces that no longer exist are dropped. Workspace 0 is always kept, and
  // without a callback every other workspace counts as gone.
  state::dock::remove_tabs_if(dock, [&](const AppTab& tab) {
    return tab.kind == AppTabKind::ReplayParser && tab.workspace != 0 &&
           !(workspace_exists && workspace_exists(tab.workspace));
  });
  state::dock::repair(dock, fallback);
  return dock;
}

void store_main_dock(state::records::PersistedRecordsHandle& records, const MainDock& dock) {
  auto lock = records.write();
  records.value().main_dock = dock;
}

dock::DockResult show_main_dock(MainDock& dock, dock::TabViewer<AppTab>& viewer,
                                state::records::PersistedRecordsHandle* records) {
  const bool repaired = state::dock::repair(dock, default_main_dock());
  dock::DockOptions options;
  options.id = "main_dock";
  dock::DockResult result = dock::show_dock(dock, viewer, options);
  // A repair counts as a layout change, so the repaired layout is stored too.
  if (repaired) result.layout_changed = true;
  if (result.layout_changed && records) store_main_dock(*records, dock);
  return result;
}

// False when the tab is not in the layout.
bool bring_to_front(MainDock& dock, const AppTab& tab) {
  const auto at = state::dock::find_tab(dock, tab);
  return at && state::dock::set_active(dock, *at);
}

// Each leaf has its own active tab, so tabs in different leaves can be in front at the same time.
bool is_in_front(const MainDock& dock, const AppTab& tab) {
  const auto at = state::dock::find_tab(dock, tab);
  return at && dock.surfaces[at->surface.value].tree.nodes[at->node.value].leaf.active == at->tab;
}

}  // namespace quillhaven::app::main_dock
