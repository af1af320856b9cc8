#pragma once
// The main dock's tab viewer: the eight kinds of main tab, their titles and close rules, the decoration of
// the tab bar, the replay tabs' context menu, and the dispatch of each tab's body. The bodies of features
// that other modules draw come in through `TabBodies`; one that is not there shows that the feature is not
// available in this build.

#include "quillhaven/app/dock/widget.hpp"
#include "quillhaven/app/main_tabs/unpacker_body.hpp"
#include "quillhaven/state/records/records.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/tabs/app_tab.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillhaven::command_palette {
enum class AppTab : std::uint8_t;
}

namespace quillhaven::main_tabs {

using MainDock = dock::DockLayout<AppTab>;
using StatsDock = db::StatsDockLayout;
using PlayerTrackerDock = db::PlayerTrackerDockLayout;
using PlayerTrackerSubTab = quillhaven_config::settings::PlayerTrackerSubTab;
using StatsSubTab = ui::stats::StatsSubTab;

// A press on the add button of one tab area of the statistics dock.
struct AddChartRequest {
  dock::SurfaceIndex surface;
  dock::NodeIndex node;
  bool operator==(const AddChartRequest&) const = default;
};

class AppTabViewer;

// What other modules draw inside the main tabs. Each may be empty.
struct TabBodies {
  std::function<void(AppTabViewer&, task::WorkspaceId)> replay_workspace;
  std::function<void(AppTabViewer&, AppTab&)> armor_viewer;
  std::function<void(AppTabViewer&)> search_results;  // takes the pending search first
  std::function<void(AppTabViewer&)> settings_root;
  // The player tracker's sub-tabs.
  std::function<std::unique_ptr<dock::TabViewer<PlayerTrackerSubTab>>(AppTabViewer&)> player_tracker_viewer;
  // The statistics tab: the filter row, and the sub-tabs' viewer told the number of chart tabs; an add button
  // appends its area to the requests.
  std::function<void(AppTabViewer&)> stats_filter_row;
  std::function<std::unique_ptr<dock::TabViewer<StatsSubTab>>(AppTabViewer&, std::size_t chart_tabs,
                                                              std::vector<AddChartRequest>& add_requests)>
      stats_viewer;
  // The mod manager's panels, on the state taken out of the persisted records for the frame.
  std::function<void(AppTabViewer&, ui::mods::ModManagerInfo&)> mod_category_filters;
  std::function<void(AppTabViewer&, ui::mods::ModManagerInfo&)> mod_details;
  std::function<void(AppTabViewer&, ui::mods::ModManagerInfo&)> show_mod_table;
  // The resource unpacker's bars and its own dock.
  std::function<void(AppTabViewer&)> unpacker_version_bar;
  std::function<void(AppTabViewer&)> show_unpacker_extract_bar;
  std::function<void(AppTabViewer&)> unpacker_dock;
  // The dock widget for the nested docks (dock_calls.hpp gives the real ones).
  std::function<dock::DockResult(PlayerTrackerDock&, dock::TabViewer<PlayerTrackerSubTab>&, const dock::DockOptions&)>
      show_player_tracker_dock;
  std::function<dock::DockResult(StatsDock&, dock::TabViewer<StatsSubTab>&, const dock::DockOptions&,
                                 std::vector<AddChartRequest>& add_requests)>
      show_stats_dock;
};

// The mod manager's side panels' widths in points; the user drags their inner edges.
struct ModManagerPanels {
  static constexpr float kDefaultWidth = 200.0F;
  static constexpr float kLeftMinimum = 96.0F;
  static constexpr float kRightMinimum = 400.0F;
  float left = kDefaultWidth;
  float right = kDefaultWidth;
};

// What the main tabs keep between frames besides the working state. The application object owns one.
struct MainTabs {
  TabBodies bodies;
  UnpackerState unpacker;
  ModManagerPanels mod_manager;
};

class AppTabViewer final : public dock::TabViewer<AppTab> {
 public:
  AppTabViewer(tab_state::TabState& working_state, MainTabs& main_tabs) : state(working_state), tabs(main_tabs) {}

  std::string title(AppTab& tab) override;
  std::uint64_t id(const AppTab& tab) override { return tab.workspace; }
  void ui(AppTab& tab) override;
  bool closeable(const AppTab& tab) override;
  void context_menu(AppTab& tab) override;
  void header_drawn(const AppTab& tab, const dock::Rect& rect) override;
  HeaderStyle header_style(const AppTab& tab) override;

  tab_state::TabState& state;
  MainTabs& tabs;
};

// The icon glyph (UTF-8), a blank and the translated title.
std::string tab_title(const tab_state::TabState& state, const AppTab& tab);
// Only workspace replay tabs (id not 0) and Search close.
bool tab_closeable(const AppTab& tab);
// The short name of a workspace folder: every folder name but the last cut to its first character, as a
// shell prompt shows a path; "\" counts as a separator too, so a Windows path saved by an older build reads
// the same.
std::string workspace_display_name(const std::filesystem::path& folder);

struct TabSeparator {
  float x = 0;
  float top = 0;
  float bottom = 0;
  float width = 1.0F;
  std::uint32_t rgba = 0;  // IM_COL32 packing
  bool operator==(const TabSeparator&) const = default;
};
// The lines between neighbouring headers of one row whose gap is 0 to 12 points, leaving out the pairs that
// touch an excluded header.
std::vector<TabSeparator> tab_separators(std::span<const dock::Rect> rects, std::span<const dock::Rect> excluded,
                                         bool light);
// Draws them on the current window's draw list, clipped to the whole window rather than the body.
void paint_tab_separators(std::span<const dock::Rect> rects, std::span<const dock::Rect> excluded, bool light);

// The colours of the Settings header while the settings need attention.
dock::TabViewer<AppTab>::HeaderStyle settings_attention_style(bool light);

// Brings the tab to the front of its area; only a replay tab, Search and the mod manager are opened (in the
// focused area) when the dock has none. The focused area stays as it was.
void focus_or_open_tab(MainDock& dock, const AppTab& tab);
// Takes the request to bring up the Search tab (`TabState::focus_search_tab`) and carries it out.
void apply_focus_search_request(tab_state::TabState& state, MainDock& dock);
// The main tab a "Go to" entry of the command palette names.
AppTab main_tab_for(command_palette::AppTab tab);

// Whether the light look is in effect (the window background is light).
bool light_theme_in_effect();

}  // namespace quillhaven::main_tabs
