/*
 * Builds, restores, draws and stores the layout of the main window's tabs, and answers questions
 * about single tabs. A stored layout is repaired before use and again on each draw, with the
 * default layout as the fallback. Drawing writes the layout back to the persisted records only
 * when it changed, under their write lock. The plain viewer supplies titles and ids, and shows a
 * placeholder text as the body of a tab.
 */
#include "quillhaven/main_dock/main_dock.hpp"

#include "quillhaven/dock/ops.hpp"
#include "quillhaven/dock/widget_impl.hpp"
#include "quillhaven/i18n/translations.hpp"

#include <imgui.h>

namespace quillhaven::main_dock {

using main_tabs::AppTab;
using main_tabs::AppTabKind;

MainDock default_main_dock() {
  return dock::new_layout<AppTab>({AppTab::replay_parser(0), AppTab::of(AppTabKind::Stats),
                                   AppTab::of(AppTabKind::PlayerTracker), AppTab::of(AppTabKind::Search),
                                   AppTab::of(AppTabKind::ArmorViewer), AppTab::of(AppTabKind::Unpacker),
                                   AppTab::of(AppTabKind::Settings)});
}

MainDock restore_main_dock(const db::PersistedRecordsHandle& records,
                           const std::function<bool(std::uint64_t workspace)>& workspace_exists) {
  MainDock dock;
  {
    // The lock covers only the copy, so neither the repair nor the `workspace_exists` callback
    // runs while the records are held.
    auto lock = records.read();
    if (!records.value().main_dock) return default_main_dock();
    dock = *records.value().main_dock;
  }
  const MainDock fallback = default_main_dock();
  // When the repair reports a change, the layout is returned as it is and the workspace check
  // below is skipped.
  if (dock::repair(dock, fallback)) return dock;
  // Drops replay tabs whose workspace is gone. Workspace 0 is the main replay tab and always
  // stays; with an empty callback, all other workspace tabs are removed.
  dock::remove_tabs_if(dock, [&](const AppTab& tab) {
    return tab.kind == AppTabKind::ReplayParser && tab.workspace != 0 &&
           !(workspace_exists && workspace_exists(tab.workspace));
  });
  // Removing tabs changes the tree, so it is checked once more.
  dock::repair(dock, fallback);
  return dock;
}

void store_main_dock(db::PersistedRecordsHandle& records, const MainDock& dock) {
  auto lock = records.write();
  records.value().main_dock = dock;
}

dock::DockResult show_main_dock(MainDock& dock, dock::TabViewer<AppTab>& viewer, db::PersistedRecordsHandle* records) {
  const bool repaired = dock::repair(dock, default_main_dock());
  dock::DockOptions options;
  options.id = "main_dock";
  dock::DockResult result = dock::show_dock(dock, viewer, options);
  // Counts a repair as a change, so the mended layout is stored even if the user moved nothing.
  // With null `records` nothing is stored.
  if (repaired) result.layout_changed = true;
  if (result.layout_changed && records) store_main_dock(*records, dock);
  return result;
}

// Only activates a tab that is already in the dock; returns false when it isn't there.
bool bring_to_front(MainDock& dock, const AppTab& tab) {
  const auto at = dock::find_tab(dock, tab);
  return at && dock::set_active(dock, *at);
}

// In front means active within its own leaf, so with a split dock several tabs can be in front at
// once.
bool is_in_front(const MainDock& dock, const AppTab& tab) {
  const auto at = dock::find_tab(dock, tab);
  return at && dock.surfaces[at->surface.value].tree.nodes[at->node.value].leaf.active == at->tab;
}

std::string_view title_key(const AppTab& tab) {
  switch (tab.kind) {
    case AppTabKind::Unpacker: return "ui.tabs.unpacker";
    case AppTabKind::ReplayParser: return tab.workspace == 0 ? "ui.tabs.replay_parser" : "ui.tabs.replay_directory";
    case AppTabKind::Settings: return "ui.tabs.settings";
    case AppTabKind::PlayerTracker: return "ui.tabs.player_tracker";
    case AppTabKind::ModManager: return "ui.tabs.mod_manager";
    case AppTabKind::ArmorViewer: return "ui.tabs.armor_viewer";
    case AppTabKind::Stats: return "ui.tabs.stats";
    case AppTabKind::Search: return "ui.tabs.search";
  }
  // Reached only if `kind` holds a value outside the enumerators above.
  return "ui.tabs.unpacker";
}

// The main replay tab, workspace 0, can't be closed, while tabs for workspaces and the search can.
bool closeable(const AppTab& tab) {
  return (tab.kind == AppTabKind::ReplayParser && tab.workspace != 0) || tab.kind == AppTabKind::Search;
}

std::string PlainTabViewer::title(AppTab& tab) { return std::string(i18n::text(title_key(tab))); }

std::uint64_t PlainTabViewer::id(const AppTab& tab) {
  // The kind sits in the top 8 bits and the workspace below: kind value 2 with workspace 5 gives
  // 0x0200000000000005. Ids stay distinct while workspaces are below 2^56.
  return static_cast<std::uint64_t>(tab.kind) << 56 ^ tab.workspace;
}

void PlainTabViewer::ui(AppTab&) {
  const std::string_view body = i18n::text("ui.messages.feature_unavailable");
  ImGui::TextUnformatted(body.data(), body.data() + body.size());
}

}  // namespace quillhaven::main_dock
