/*
 * Draws the bodies of the player tracker, statistics and mod manager tabs. The first two hold a
 * nested dock that takes the same path each frame: copy the layout out of the records, repairing
 * it if needed, hash it, let a callback draw and change the copy, then put it back under a lock
 * chosen by comparing hashes. Statistics also copies its filters from settings to the records
 * before its dock draws, and adds requested chart tabs afterwards. The mod manager works on the
 * record itself under one write lock. Where a callback is not set, a line says that the feature is
 * unavailable.
 */
#include "quillhaven/app/main_tabs/nested_docks.hpp"

#include "quillhaven/app/main_tabs/siphash.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_set>
#include <utility>

namespace quillhaven::app::main_tabs {
namespace {

using quillhaven_config::settings::PlayerTrackerSubTab;

// Both fields are hashed, so two chart tabs that differ only in their id give different
// fingerprints.
void feed_tab(SipHasher13& hasher, const StatsSubTab& tab) {
  hasher.write_u8(static_cast<std::uint8_t>(tab.kind));
  hasher.write_u64(tab.chart_id);
}

void feed_tab(SipHasher13& hasher, const PlayerTrackerSubTab& tab) { hasher.write_u8(static_cast<std::uint8_t>(tab)); }

// Hashes the arrangement only: surface and node kinds, tabs in order, active index and split
// fraction. The focused node is left out, so a change of focus alone does not alter the result.
// Every list is preceded by its length, which keeps two leaves holding [A] and [B] distinct from
// two holding [A, B] and [].
template <class Tab>
std::uint64_t fingerprint(const state::dock::DockLayout<Tab>& layout) {
  SipHasher13 hasher;
  hasher.write_u64(layout.surfaces.size());
  for (const auto& surface : layout.surfaces) {
    hasher.write_u8(static_cast<std::uint8_t>(surface.kind));
    hasher.write_u64(surface.tree.nodes.size());
    for (const auto& node : surface.tree.nodes) {
      hasher.write_u8(static_cast<std::uint8_t>(node.kind));
      if (node.kind == state::dock::Node<Tab>::Kind::Leaf) {
        hasher.write_u64(node.leaf.tabs.size());
        for (const Tab& tab : node.leaf.tabs) feed_tab(hasher, tab);
        hasher.write_u64(node.leaf.active.value);
      } else if (node.kind != state::dock::Node<Tab>::Kind::Empty) {
        // The float goes in as its exact bits, so 0.5 is hashed as 0x3F000000 and even the
        // smallest move of a splitter counts as a change.
        hasher.write_u64(std::bit_cast<std::uint32_t>(node.split.fraction));
      }
    }
  }
  return hasher.finish();
}

template <class Tab, class Pred>
bool any_tab(const state::dock::DockLayout<Tab>& layout, Pred pred) {
  for (const auto& surface : layout.surfaces) {
    for (const auto& node : surface.tree.nodes) {
      if (node.kind != state::dock::Node<Tab>::Kind::Leaf) continue;
      if (std::any_of(node.leaf.tabs.begin(), node.leaf.tabs.end(), pred)) return true;
    }
  }
  return false;
}

void unavailable_line() {
  const std::string_view text = quillhaven_i18n::text("ui.messages.feature_unavailable");
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

}  // namespace

std::string player_tracker_tab_title(PlayerTrackerSubTab tab) {
  switch (tab) {
    case PlayerTrackerSubTab::Historical:
      return std::string(quillhaven_i18n::text("ui.player_tracker.subtab_historical"));
    case PlayerTrackerSubTab::CurrentMatch:
      return std::string(quillhaven_i18n::text("ui.player_tracker.subtab_current_match"));
    case PlayerTrackerSubTab::Clans: return std::string(quillhaven_i18n::text("ui.player_tracker.subtab_clans"));
  }
  // The switch has no default case, so a value outside the three enumerators ends here with an
  // empty title.
  return {};
}

namespace {

// Sub-tab titles and a body that says the feature is missing, until the owning tab supplies its viewer.
class TrackerStandIn final : public dock::TabViewer<PlayerTrackerSubTab> {
 public:
  std::string title(PlayerTrackerSubTab& tab) override { return player_tracker_tab_title(tab); }
  std::uint64_t id(const PlayerTrackerSubTab& tab) override { return static_cast<std::uint64_t>(tab); }
  void ui(PlayerTrackerSubTab&) override { unavailable_line(); }
  bool closeable(const PlayerTrackerSubTab&) override { return false; }
};

class StatsStandIn final : public dock::TabViewer<StatsSubTab> {
 public:
  std::string title(StatsSubTab& tab) override {
    if (tab.kind == StatsSubTab::Kind::Overview) return std::string(quillhaven_i18n::text("ui.stats.overview"));
    // Chart ids count from 0 but the titles from 1: the chart with id 0 is shown with the number
    // 1.
    return std::string(quillhaven_i18n::text("ui.stats.chart")) + " " + std::to_string(tab.chart_id + 1);
  }
  std::uint64_t id(const StatsSubTab& tab) override { return tab.chart_id; }
  void ui(StatsSubTab&) override { unavailable_line(); }
};

// A copy of the stored dock for this frame, repaired first when it is incomplete. The record keeps its layout
// while the frame draws, so a save taken meanwhile stores the arrangement and never an empty stand-in.
template <class Dock, class Incomplete, class Default>
Dock copy_out_dock(state::records::PersistedRecordsHandle& records, Dock state::records::PersistedRecords::*member,
                   Incomplete incomplete, Default make_default) {
  // The check has its own block so that the read lock is released before the write lock is
  // requested. A read-write lock generally cannot be upgraded in place, and asking for both at
  // once could block forever.
  bool repair = false;
  {
    auto lock = records.read();
    repair = incomplete(records.value().*member);
  }
  if (repair) {
    // The default is built before locking, which leaves a single move to do under the write lock.
    Dock fresh = make_default();
    auto lock = records.write();
    records.value().*member = std::move(fresh);
  }
  auto lock = records.read();
  // The copy is complete before the lock is released, because locals are destroyed only after the
  // return value has been built.
  return records.value().*member;
}

// Moves the drawn copy back into the record, under write() when its fingerprint differs from the
// one taken before drawing and under write_uncounted() when it does not. The assignment happens
// either way, so details outside the fingerprint, such as the focused node, are kept too.
template <class Dock>
void put_back_dock(state::records::PersistedRecordsHandle& records, Dock state::records::PersistedRecords::*member,
                   Dock dock, std::uint64_t fingerprint_before) {
  const bool changed = dock_layout_fingerprint(dock) != fingerprint_before;
  auto lock = changed ? records.write() : records.write_uncounted();
  records.value().*member = std::move(dock);
}

// Gives null when an index is out of range or the node is not a leaf, as can happen if the layout
// changed after the indices were recorded. The pointer leads into the layout's own vectors, so it
// is good only until nodes or surfaces are added or removed.
template <class Tab>
state::dock::Leaf<Tab>* leaf_at(state::dock::DockLayout<Tab>& layout, state::dock::SurfaceIndex surface,
                                state::dock::NodeIndex node) {
  if (surface.value >= layout.surfaces.size()) return nullptr;
  auto& nodes = layout.surfaces[surface.value].tree.nodes;
  if (node.value >= nodes.size() || nodes[node.value].kind != state::dock::Node<Tab>::Kind::Leaf) return nullptr;
  return &nodes[node.value].leaf;
}

}  // namespace

std::uint64_t dock_layout_fingerprint(const StatsDock& dock) { return fingerprint(dock); }
std::uint64_t dock_layout_fingerprint(const PlayerTrackerDock& dock) { return fingerprint(dock); }

// True when the layout is inconsistent or lacks any of the three sub-tabs. A dock with only
// Historical and Clans is thus replaced whole by the default, since CurrentMatch is missing.
bool player_tracker_dock_needs_reset(const PlayerTrackerDock& dock) {
  if (!state::dock::is_consistent(dock)) return true;
  for (const auto kind : {PlayerTrackerSubTab::Historical, PlayerTrackerSubTab::CurrentMatch, PlayerTrackerSubTab::Clans}) {
    if (!any_tab(dock, [kind](PlayerTrackerSubTab tab) { return tab == kind; })) return true;
  }
  return false;
}

PlayerTrackerDock default_player_tracker_dock() { return state::records::default_player_tracker_dock(); }

// A usable dock needs at least one Overview tab and one Charts tab. If the last chart is closed,
// the next call of stats_body swaps in the default layout, and any custom arrangement goes with
// it.
bool stats_dock_incomplete(const StatsDock& dock) {
  return !state::dock::is_consistent(dock) ||
         !any_tab(dock, [](const StatsSubTab& tab) { return tab.kind == StatsSubTab::Kind::Overview; }) ||
         !any_tab(dock, [](const StatsSubTab& tab) { return tab.kind == StatsSubTab::Kind::Charts; });
}

StatsDock default_stats_dock() {
  using Node = state::dock::Node<StatsSubTab>;
  StatsDock layout = state::dock::new_layout(std::vector{StatsSubTab::overview()});
  auto& nodes = layout.surfaces.front().tree.nodes;
  // The overview leaf is moved out of slot 0 because the root has to become the split. The
  // finished array is 0 split, 1 overview, 2 charts: the root followed by its left and right
  // child.
  Node overview = std::move(nodes[0]);
  Node charts;
  charts.kind = Node::Kind::Leaf;
  charts.leaf.tabs.push_back(StatsSubTab::charts(0));
  // A vertical split (a vertical splitter) lays its two children side by side, the first on the left, as a
  // tab dropped on an area's right edge does; a horizontal one would stack them.
  Node split;
  split.kind = Node::Kind::Vertical;
  split.split.fraction = 0.5F;
  nodes = {std::move(split), std::move(overview), std::move(charts)};
  // Focus must name a leaf, and the overview now sits at index 1.
  layout.surfaces.front().tree.focused_node = state::dock::NodeIndex{1};
  return layout;
}

// Counted before the dock is drawn, so charts added during a frame first show up in the count of
// the next one.
std::size_t chart_tab_count(const StatsDock& dock) {
  std::size_t count = 0;
  for (const auto& surface : dock.surfaces) {
    for (const auto& node : surface.tree.nodes) {
      if (node.kind != state::dock::Node<StatsSubTab>::Kind::Leaf) continue;
      count += static_cast<std::size_t>(std::count_if(node.leaf.tabs.begin(), node.leaf.tabs.end(), [](const auto& t) {
        return t.kind == StatsSubTab::Kind::Charts;
      }));
    }
  }
  return count;
}

// Takes a fresh id from the settings counter for each request. With the counter at 5 and two
// requests for existing leaves, charts 5 and 6 are added and the counter ends at 7. An id is used
// up even if its leaf no longer exists, so ids may have gaps.
void apply_add_chart_requests(quillhaven_config::settings::SettingsHandle& settings, StatsDock& dock,
                              std::span<const AddChartRequest> requests) {
  for (const AddChartRequest& request : requests) {
    std::uint64_t id = 0;
    {
      auto lock = settings.write();
      id = settings.value().next_chart_tab_id++;
    }
    if (auto* leaf = leaf_at(dock, request.surface, request.node)) {
      leaf->tabs.push_back(StatsSubTab::charts(id));
      // The new tab becomes the active one: a leaf that had 2 tabs now has 3 and active index 2.
      // When several requests name the same leaf, the last one wins.
      leaf->active = state::dock::TabIndex{leaf->tabs.size() - 1};
    }
  }
}

// Copies the filters into locals under the settings lock, then stores them under the records lock.
// The two locks are never held together here, so this function adds no lock order for other code
// to respect.
void refresh_session_stats_filters(state::tab_state::TabState& state) {
  std::optional<std::uint64_t> limit;
  state::tabs::stats::DivisionFilter division = state::tabs::stats::DivisionFilter::All;
  std::unordered_set<std::string> modes;
  {
    auto lock = state.settings->read();
    const auto& s = state.settings->value().settings;
    // When the limit is switched off the optional stays empty, and storing it below clears any
    // earlier limit.
    if (s.session_stats_limit_enabled) limit = s.session_stats_game_count;
    division = s.session_stats_division_filter;
    modes.insert(s.session_stats_game_mode_filter.begin(), s.session_stats_game_mode_filter.end());
  }
  auto lock = state.records->write_uncounted();
  auto& stats = state.records->value().session_stats;
  stats.game_count_limit = limit;
  stats.division_filter = division;
  stats.game_mode_filter = std::move(modes);
}

// Sets lower bounds only. The two panels together may still ask for more than the window offers,
// which is why the middle pane has a floor of its own.
ModManagerPanels mod_manager_panel_widths(ModManagerPanels wanted) {
  return {std::max(wanted.left, ModManagerPanels::kLeftMinimum), std::max(wanted.right, ModManagerPanels::kRightMinimum)};
}

void player_tracker_body(AppTabViewer& viewer) {
  auto& records = *viewer.state.records;
  PlayerTrackerDock layout = copy_out_dock(records, &state::records::PersistedRecords::player_tracker_dock_state,
                                           player_tracker_dock_needs_reset, default_player_tracker_dock);
  // Taken after any repair and before drawing, so only what happens to the layout during this
  // frame counts as a change.
  const std::uint64_t before = dock_layout_fingerprint(layout);
  {
    auto& bodies = viewer.tabs.bodies;
    std::unique_ptr<dock::TabViewer<PlayerTrackerSubTab>> sub_tabs;
    if (bodies.player_tracker_viewer) sub_tabs = bodies.player_tracker_viewer(viewer);
    if (!sub_tabs) sub_tabs = std::make_unique<TrackerStandIn>();
    dock::DockOptions options;
    options.id = "player_tracker_dock";
    options.show_close_buttons = false;
    if (bodies.show_player_tracker_dock) {
      bodies.show_player_tracker_dock(layout, *sub_tabs, options);
    } else {
      unavailable_line();
    }
  }
  put_back_dock(records, &state::records::PersistedRecords::player_tracker_dock_state, std::move(layout), before);
}

void stats_body(AppTabViewer& viewer) {
  state::tab_state::TabState& state = viewer.state;
  auto& bodies = viewer.tabs.bodies;
  ImGui::BeginGroup();
  if (bodies.stats_filter_row) {
    bodies.stats_filter_row(viewer);
  } else {
    ImGui::AlignTextToFramePadding();
    unavailable_line();
  }
  ImGui::EndGroup();
  // Runs after the filter row so that a setting changed there reaches the records before the dock
  // draws in the same frame.
  refresh_session_stats_filters(state);

  auto& records = *state.records;
  StatsDock layout = copy_out_dock(records, &state::records::PersistedRecords::stats_dock_state, stats_dock_incomplete,
                                   default_stats_dock);
  const std::uint64_t before = dock_layout_fingerprint(layout);
  // Collects requests while the dock draws. They are applied only afterwards, since adding a tab
  // could reallocate the very vector that is being drawn.
  std::vector<AddChartRequest> add_requests;
  {
    std::unique_ptr<dock::TabViewer<StatsSubTab>> sub_tabs;
    if (bodies.stats_viewer) sub_tabs = bodies.stats_viewer(viewer, chart_tab_count(layout), add_requests);
    if (!sub_tabs) sub_tabs = std::make_unique<StatsStandIn>();
    dock::DockOptions options;
    options.id = "stats_dock";
    options.show_close_buttons = true;
    if (bodies.show_stats_dock) {
      bodies.show_stats_dock(layout, *sub_tabs, options, add_requests);
    } else {
      unavailable_line();
    }
  }
  // Must come before the layout is put back: a new tab alters the fingerprint, and only then is
  // the change noticed and stored.
  apply_add_chart_requests(*state.settings, layout, add_requests);
  put_back_dock(records, &state::records::PersistedRecords::stats_dock_state, std::move(layout), before);
}

void show_mod_manager_tab(AppTabViewer& viewer) {
  auto& records = *viewer.state.records;
  // The panes draw on the record in place, under the write lock for the whole frame: a save that runs meanwhile
  // waits and then stores the user's catalogue, never an empty stand-in. The panes take no records lock.
  auto lock = records.write();
  state::tabs::mods::ModManagerInfo& info = records.value().mod_manager_info;
  auto& bodies = viewer.tabs.bodies;
  ModManagerPanels& panels = viewer.tabs.mod_manager;
  panels = mod_manager_panel_widths(panels);
  constexpr float kSplitter = 6.0F;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float height = std::max(1.0F, avail.y);
  // The middle pane gets what is left: 1000 pixels with side panels of 200 and 250 gives 1000 -
  // 450 - 12 = 538. The floor of 1 matters because ImGui reads a child size of 0 as all remaining
  // space and a negative one as a distance from the far edge.
  const float central = std::max(1.0F, avail.x - panels.left - panels.right - 2 * kSplitter);

  // An invisible button serves as the drag strip, with a line drawn down its middle. The sign in
  // direction tells which side grows: a move of 5 pixels to the right widens the left panel by 5
  // and narrows the right one by 5. Zero spacing on both sides makes the pane widths add up
  // exactly.
  auto splitter = [&](const char* id, float& width, float direction) {
    ImGui::SameLine(0.0F, 0.0F);
    ImGui::InvisibleButton(id, ImVec2(kSplitter, height));
    const bool active = ImGui::IsItemActive();
    if (active || ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    if (active) width += direction * ImGui::GetIO().MouseDelta.x;
    const ImVec2 min = ImGui::GetItemRectMin();
    const float x = min.x + kSplitter * 0.5F;
    ImGui::GetWindowDrawList()->AddLine({x, min.y}, {x, min.y + height}, ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::SameLine(0.0F, 0.0F);
  };
  auto panel = [&](const char* id, float width,
                   const std::function<void(AppTabViewer&, state::tabs::mods::ModManagerInfo&)>& body) {
    ImGui::BeginChild(id, ImVec2(width, height), false);
    if (body) {
      body(viewer, info);
    } else {
      ImGui::PushTextWrapPos(0.0F);
      unavailable_line();
      ImGui::PopTextWrapPos();
    }
    // ImGui requires this call whatever BeginChild returned.
    ImGui::EndChild();
  };
  panel("mod_manager_left", panels.left, bodies.mod_category_filters);
  splitter("##mod_manager_left_edge", panels.left, 1.0F);
  panel("mod_manager_central", central, bodies.show_mod_table);
  // Runs before the right panel is drawn, so that panel takes its new width at once, while the
  // middle pane follows in the next frame.
  splitter("##mod_manager_right_edge", panels.right, -1.0F);
  panel("mod_manager_right", panels.right, bodies.mod_details);
  // A drag may have pushed a width under its minimum, so the limits are applied again before the
  // values are left for the next frame.
  panels = mod_manager_panel_widths(panels);
}

}  // namespace quillhaven::app::main_tabs
