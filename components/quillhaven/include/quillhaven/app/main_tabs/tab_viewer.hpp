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

namespace quillhaven::state::palette {
enum class AppTab : std::uint8_t;
}

namespace quillhaven::app::main_tabs {

using MainDock = state::dock::DockLayout<state::tabs::AppTab>;
using StatsDock = state::records::StatsDockLayout;
using PlayerTrackerDock = state::records::PlayerTrackerDockLayout;
using PlayerTrackerSubTab = quillhaven_config::settings::PlayerTrackerSubTab;
using StatsSubTab = state::tabs::stats::StatsSubTab;

// A press on the add button of one tab area of the statistics dock.
struct AddChartRequest {
  state::dock::SurfaceIndex surface;
  state::dock::NodeIndex node;
  bool operator==(const AddChartRequest&) const = default;
};

class AppTabViewer;

// What other modules draw inside the main tabs. Each may be empty.
struct TabBodies {
  std::function<void(AppTabViewer&, state::task::WorkspaceId)> replay_workspace;
  std::function<void(AppTabViewer&, state::tabs::AppTab&)> armor_viewer;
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
  std::function<void(AppTabViewer&, state::tabs::mods::ModManagerInfo&)> mod_category_filters;
  std::function<void(AppTabViewer&, state::tabs::mods::ModManagerInfo&)> mod_details;
  std::function<void(AppTabViewer&, state::tabs::mods::ModManagerInfo&)> show_mod_table;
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

class AppTabViewer final : public dock::TabViewer<state::tabs::AppTab> {
 public:
  AppTabViewer(state::tab_state::TabState& working_state, MainTabs& main_tabs)
      : state(working_state), tabs(main_tabs) {}

  std::string title(state::tabs::AppTab& tab) override;
  std::uint64_t id(const state::tabs::AppTab& tab) override { return tab.workspace; }
  std::uint64_t body_key(const state::tabs::AppTab& tab) override {
    return (static_cast<std::uint64_t>(tab.kind) << 48) ^ tab.workspace;
  }
  void ui(state::tabs::AppTab& tab) override;
  bool closeable(const state::tabs::AppTab& tab) override;
  void context_menu(state::tabs::AppTab& tab) override;
  void header_drawn(const state::tabs::AppTab& tab, const state::dock::Rect& rect) override;
  HeaderStyle header_style(const state::tabs::AppTab& tab) override;

  state::tab_state::TabState& state;
  MainTabs& tabs;
};

// The icon glyph (UTF-8), a blank and the translated title.
std::string tab_title(const state::tab_state::TabState& state, const state::tabs::AppTab& tab);
// Only workspace replay tabs (id not 0) and Search close.
bool tab_closeable(const state::tabs::AppTab& tab);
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
std::vector<TabSeparator> tab_separators(std::span<const state::dock::Rect> rects,
                                         std::span<const state::dock::Rect> excluded, bool light);
// Draws them on the current window's draw list, clipped to the whole window rather than the body.
void paint_tab_separators(std::span<const state::dock::Rect> rects, std::span<const state::dock::Rect> excluded,
                          bool light);

// The colours of the Settings header while the settings need attention.
dock::TabViewer<state::tabs::AppTab>::HeaderStyle settings_attention_style(bool light);

// Brings the tab to the front of its area; only a replay tab, Search and the mod manager are opened (in the
// focused area) when the dock has none. The focused area stays as it was.
void focus_or_open_tab(MainDock& dock, const state::tabs::AppTab& tab);
// Takes the request to bring up the Search tab (`TabState::focus_search_tab`) and carries it out.
void apply_focus_search_request(state::tab_state::TabState& state, MainDock& dock);
// The main tab a "Go to" entry of the command palette names.
state::tabs::AppTab main_tab_for(state::palette::AppTab tab);

// Whether the light look is in effect (the window background is light).
bool light_theme_in_effect();

}  // namespace quillhaven::app::main_tabs
