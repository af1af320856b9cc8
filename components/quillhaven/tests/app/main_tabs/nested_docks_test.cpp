/*
 * Exercises the docks inside the Stats, Player Tracker and mod manager tabs: the layout
 * fingerprint, the repair of stored layouts, and what counts as a write. The body tests replace
 * the drawing hooks with lambdas that play the user and change a layout or the catalogue in
 * mid-frame. They then draw through AppTabViewer and read back the stored records and write
 * counters. The counters matter because the save task wakes on them: the two docks should count a
 * write when their layout changes, while drawing the mod manager counts by itself.
 */
#include "quillhaven/app/main_tabs/nested_docks.hpp"
#include "main_tabs_support.hpp"
#include "quillhaven/state/dock/ops.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::app::main_tabs;
using namespace quillhaven::state::tabs;
using Sub = PlayerTrackerSubTab;

StatsDock one_area(std::vector<StatsSubTab> tabs) { return state::dock::new_layout(std::move(tabs)); }

// Whether another thread can take the records' write lock within a second: no lock is held while drawing.
bool records_lock_free(state::records::PersistedRecordsHandle& records) {
  // Goes through write_uncounted, so the probe leaves alone the write counter that the tests
  // compare.
  auto taken = std::async(std::launch::async, [&] { auto lock = records.write_uncounted(); });
  return taken.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

TEST(DockFingerprint, ChangesWithTheStructureOnly) {
  StatsDock dock = default_stats_dock();
  const std::uint64_t base = dock_layout_fingerprint(dock);
  EXPECT_EQ(dock_layout_fingerprint(default_stats_dock()), base);

  StatsDock resized = dock;
  // Drawing fills in the rectangle and scroll position. If they were part of the fingerprint,
  // resizing the window would pass for a rearranged dock and count a write.
  resized.surfaces[0].tree.nodes[1].leaf.rect = {{0, 0}, {300, 200}};
  resized.surfaces[0].tree.nodes[1].leaf.scroll = 12;
  EXPECT_EQ(dock_layout_fingerprint(resized), base) << "drawing moves rectangles every frame";

  // Four edits, each in one respect: which leaf holds a tab, the split fraction, the number of
  // tabs, and the chart id inside a tab. Each has to reach the fingerprint on its own.
  StatsDock moved = dock;
  std::swap(moved.surfaces[0].tree.nodes[1].leaf.tabs, moved.surfaces[0].tree.nodes[2].leaf.tabs);
  StatsDock split = dock;
  split.surfaces[0].tree.nodes[0].split.fraction = 0.3F;
  StatsDock added = dock;
  added.surfaces[0].tree.nodes[2].leaf.tabs.push_back(StatsSubTab::charts(1));
  StatsDock other_chart = dock;
  other_chart.surfaces[0].tree.nodes[2].leaf.tabs[0].chart_id = 7;
  for (const StatsDock* changed : {&moved, &split, &added, &other_chart}) {
    EXPECT_NE(dock_layout_fingerprint(*changed), base);
  }
  PlayerTrackerDock tracker = default_player_tracker_dock();
  const std::uint64_t tracker_base = dock_layout_fingerprint(tracker);
  // The default has three tabs, so index 2 is valid and the active tab is the only difference.
  tracker.surfaces[0].tree.nodes[0].leaf.active = state::dock::TabIndex{2};
  EXPECT_NE(dock_layout_fingerprint(tracker), tracker_base);
}

TEST(NestedDocks, DefaultsAndRepairTests) {
  const PlayerTrackerDock tracker = default_player_tracker_dock();
  ASSERT_TRUE(state::dock::is_consistent(tracker));
  EXPECT_EQ(tracker.surfaces[0].tree.nodes[0].leaf.tabs, (std::vector{Sub::Historical, Sub::Clans, Sub::CurrentMatch}));
  EXPECT_EQ(tracker.surfaces[0].tree.nodes[0].leaf.active.value, 0u);
  EXPECT_EQ(tracker.surfaces[0].tree.focused_node, state::dock::NodeIndex{0});
  EXPECT_FALSE(player_tracker_dock_needs_reset(tracker));
  EXPECT_TRUE(player_tracker_dock_needs_reset(state::dock::new_layout(std::vector{Sub::Historical, Sub::Clans})));
  EXPECT_TRUE(player_tracker_dock_needs_reset(PlayerTrackerDock{})) << "an empty layout, as a failed load leaves";

  const StatsDock stats = default_stats_dock();
  ASSERT_TRUE(state::dock::is_consistent(stats));
  const auto& nodes = stats.surfaces[0].tree.nodes;
  // Side by side, the overview on the left: the split a tab dropped on the right edge makes.
  EXPECT_EQ(nodes[0].kind, state::dock::Node<StatsSubTab>::Kind::Vertical);
  // Builds the default by hand: tab 1, the chart, is split off to the right of node 0. Comparing
  // the kinds shows that Vertical means side by side here, which the name alone leaves open.
  StatsDock dropped = state::dock::new_layout(std::vector{StatsSubTab::overview(), StatsSubTab::charts(0)});
  ASSERT_TRUE(state::dock::split_leaf(
      dropped, state::dock::LeafPath{state::dock::SurfaceIndex{0}, state::dock::NodeIndex{0}},
      state::dock::SplitSide::Right,
      state::dock::TabPath{state::dock::SurfaceIndex{0}, state::dock::NodeIndex{0}, state::dock::TabIndex{1}}));
  EXPECT_EQ(dropped.surfaces[0].tree.nodes[0].kind, nodes[0].kind);
  EXPECT_EQ(nodes[0].split.fraction, 0.5F);
  EXPECT_EQ(nodes[1].leaf.tabs, std::vector{StatsSubTab::overview()});
  EXPECT_EQ(nodes[2].leaf.tabs, std::vector{StatsSubTab::charts(0)});
  EXPECT_FALSE(stats_dock_incomplete(stats));
  // Both kinds must be present, and the chart's id plays no part: charts(3) is not enough alone
  // but is complete together with the overview.
  EXPECT_TRUE(stats_dock_incomplete(one_area({StatsSubTab::overview()})));
  EXPECT_TRUE(stats_dock_incomplete(one_area({StatsSubTab::charts(3)})));
  EXPECT_FALSE(stats_dock_incomplete(one_area({StatsSubTab::charts(3), StatsSubTab::overview()})));
  StatsDock broken = stats;
  // Node 2 has a single tab, so index 5 is out of range. Both kinds are there, yet an inconsistent
  // layout counts as incomplete too.
  broken.surfaces[0].tree.nodes[2].leaf.active = state::dock::TabIndex{5};
  EXPECT_TRUE(stats_dock_incomplete(broken));
  EXPECT_EQ(chart_tab_count(one_area({StatsSubTab::charts(3), StatsSubTab::overview(), StatsSubTab::charts(4)})), 2u);
}

// Draws the body of one main tab for one frame, without the main dock around it, so the counters
// show what that body did.
class NestedDockBodies : public testing::Test, public qh_test::MainTabsFixture {
 protected:
  // Refers to the live records and takes no lock, so the hooks can use it in mid-frame. A test
  // that changes the records first takes the write lock itself.
  state::records::PersistedRecords& records() { return state->records->value(); }
  void draw(AppTabKind kind) {
    frame([&] {
      AppTab tab = AppTab::of(kind);
      viewer.ui(tab);
    });
  }
};

TEST_F(NestedDockBodies, UnchangedStatsDockCountsNoWriteAndAMovedTabOne) {
  int drawn = 0;
  std::size_t charts_told = 0;
  bool lock_free = false;
  std::function<void(StatsDock&)> user = [](StatsDock&) {};
  // Offers no viewer of its own; it is here to catch the chart count, which is 1 for the default's
  // single chart.
  tabs.bodies.stats_viewer = [&](AppTabViewer&, std::size_t chart_tabs, std::vector<AddChartRequest>&) {
    charts_told = chart_tabs;
    return std::unique_ptr<app::dock::TabViewer<StatsSubTab>>();
  };
  tabs.bodies.show_stats_dock = [&](StatsDock& layout, app::dock::TabViewer<StatsSubTab>&,
                                    const app::dock::DockOptions& options, std::vector<AddChartRequest>&) {
    ++drawn;
    EXPECT_STREQ(options.id, "stats_dock");
    EXPECT_TRUE(options.show_close_buttons);
    EXPECT_EQ(records().stats_dock_state, layout) << "a save while the dock draws stores the arrangement";
    lock_free = records_lock_free(*state->records);
    // Plays the widget, which writes rectangles as it draws. The width is the frame number, so
    // finding 3 in the record after three frames shows that the last frame's rectangle was kept
    // although no write was counted.
    layout.surfaces[0].tree.nodes[1].leaf.rect = {{0, 0}, {float(drawn), 10}};
    user(layout);
    return app::dock::DockResult{};
  };
  draw(AppTabKind::Stats);  // the stored one-area default lacks Charts: repaired once
  // Read after the first draw, so the repair's own write is not charged to the frames that follow.
  const auto writes = state->records->write_accesses();
  draw(AppTabKind::Stats);
  draw(AppTabKind::Stats);
  EXPECT_EQ(state->records->write_accesses(), writes);
  EXPECT_EQ(drawn, 3);
  EXPECT_EQ(charts_told, 1u);
  EXPECT_TRUE(lock_free);
  EXPECT_EQ(records().stats_dock_state.surfaces[0].tree.nodes[1].leaf.rect.max.x, 3.0F) << "put back";

  user = [](StatsDock& layout) {
    auto& nodes = layout.surfaces[0].tree.nodes;
    nodes[1].leaf.tabs.push_back(nodes[2].leaf.tabs[0]);  // drag the chart next to the overview
  };
  // The tab lists are part of the fingerprint, so this frame counts a write where new rectangles
  // alone did not.
  draw(AppTabKind::Stats);
  EXPECT_EQ(state->records->write_accesses(), writes + 1);
}

TEST_F(NestedDockBodies, StatsDockMissingAKindGetsTheWholeDefaultBack) {
  {
    // The block releases the lock before the draw, which has to write to the same records.
    auto lock = state->records->write();
    // Two charts and no overview. The repair replaces the layout instead of adding the missing
    // tab, so charts 4 and 5 are gone afterwards.
    records().stats_dock_state = one_area({StatsSubTab::charts(4), StatsSubTab::charts(5)});
  }
  const auto writes = state->records->write_accesses();
  draw(AppTabKind::Stats);
  EXPECT_EQ(records().stats_dock_state, default_stats_dock());
  EXPECT_EQ(state->records->write_accesses(), writes + 1);
}

TEST_F(NestedDockBodies, TwoAddPressesInOneFrameGiveConsecutiveChartIds) {
  {
    auto lock = state->settings->write();
    state->settings->value().next_chart_tab_id = 41;
  }
  tabs.bodies.show_stats_dock = [&](StatsDock&, app::dock::TabViewer<StatsSubTab>&, const app::dock::DockOptions&,
                                    std::vector<AddChartRequest>& requests) {
    // Ids are handed out in request order: 41 goes to the right leaf, 42 to the split, where no
    // tab can be added, and 43 to the right leaf again. The next free id is then 44.
    requests.push_back({state::dock::SurfaceIndex{0}, state::dock::NodeIndex{2}});
    requests.push_back({state::dock::SurfaceIndex{0}, state::dock::NodeIndex{0}});  // the split: not a tab area
    requests.push_back({state::dock::SurfaceIndex{0}, state::dock::NodeIndex{2}});
    return app::dock::DockResult{};
  };
  const auto settings_writes = state->settings->write_accesses();
  const auto record_writes = state->records->write_accesses();
  draw(AppTabKind::Stats);
  const auto& right = records().stats_dock_state.surfaces[0].tree.nodes[2].leaf;
  EXPECT_EQ(right.tabs, (std::vector{StatsSubTab::charts(0), StatsSubTab::charts(41), StatsSubTab::charts(43)}));
  // The tab added last comes to the front: index 2 is chart 43, after charts 0 and 41.
  EXPECT_EQ(right.active.value, 2u);
  EXPECT_EQ(state->settings->value().next_chart_tab_id, 44u) << "the split's request still took an id";
  // One settings write per request, including the one that added no tab.
  EXPECT_EQ(state->settings->write_accesses(), settings_writes + 3);
  EXPECT_EQ(state->records->write_accesses(), record_writes + 2) << "the repair and the changed layout";
}

TEST_F(NestedDockBodies, StatsFiltersFollowTheSettingsWithoutAWrite) {
  {
    auto lock = state->settings->write();
    auto& s = state->settings->value().settings;
    s.session_stats_limit_enabled = true;
    s.session_stats_game_count = 15;
    s.session_stats_division_filter = state::tabs::stats::DivisionFilter::SoloOnly;
    s.session_stats_game_mode_filter = {"pvp", "ranked"};
  }
  draw(AppTabKind::Stats);
  // The first draw repairs the stored layout and so counts a write; the second has the same
  // filters to carry over and must count none.
  const auto writes = state->records->write_accesses();
  draw(AppTabKind::Stats);
  EXPECT_EQ(state->records->write_accesses(), writes);
  const auto& stats = records().session_stats;
  EXPECT_EQ(stats.game_count_limit, 15u);
  EXPECT_EQ(stats.division_filter, state::tabs::stats::DivisionFilter::SoloOnly);
  EXPECT_EQ(stats.game_mode_filter, (std::unordered_set<std::string>{"pvp", "ranked"}));
  {
    auto lock = state->settings->write();
    // The game count in the settings stays at 15, yet the limit in the records becomes empty: the
    // flag decides, not the number.
    state->settings->value().settings.session_stats_limit_enabled = false;
    state->settings->value().settings.session_stats_game_mode_filter.clear();
  }
  draw(AppTabKind::Stats);
  EXPECT_FALSE(records().session_stats.game_count_limit);
  EXPECT_TRUE(records().session_stats.game_mode_filter.empty());
}

TEST_F(NestedDockBodies, PlayerTrackerDockHasNoCloseButtonsAndIsRepairedOnce) {
  {
    auto lock = state->records->write();
    // Lacks CurrentMatch and has the other two in reverse order, so equality with the default
    // shows that the layout was replaced, not topped up.
    records().player_tracker_dock_state = state::dock::new_layout(std::vector{Sub::Clans, Sub::Historical});
  }
  std::function<void(PlayerTrackerDock&)> user = [](PlayerTrackerDock&) {};
  bool lock_free = false;
  tabs.bodies.show_player_tracker_dock = [&](PlayerTrackerDock& layout, app::dock::TabViewer<Sub>& sub_tabs,
                                             const app::dock::DockOptions& options) {
    EXPECT_STREQ(options.id, "player_tracker_dock");
    EXPECT_FALSE(options.show_close_buttons);
    EXPECT_TRUE(options.draggable_tabs);
    EXPECT_TRUE(options.allow_splits);
    // Clans was stored first, so finding Historical here shows that the repair comes before the
    // drawing.
    EXPECT_EQ(sub_tabs.title(layout.surfaces[0].tree.nodes[0].leaf.tabs[0]), "Historical");
    EXPECT_EQ(records().player_tracker_dock_state, layout) << "a save while the dock draws stores the arrangement";
    lock_free = records_lock_free(*state->records);
    user(layout);
    return app::dock::DockResult{};
  };
  const auto writes = state->records->write_accesses();
  draw(AppTabKind::PlayerTracker);
  EXPECT_EQ(records().player_tracker_dock_state, default_player_tracker_dock());
  EXPECT_EQ(state->records->write_accesses(), writes + 1);
  // The repaired layout is now the stored one, so a second frame finds nothing to repair.
  draw(AppTabKind::PlayerTracker);
  EXPECT_EQ(state->records->write_accesses(), writes + 1);
  EXPECT_TRUE(lock_free);

  // Moves no tab: choosing Clans at index 1 is enough to change the fingerprint and count a write.
  user = [](PlayerTrackerDock& layout) { layout.surfaces[0].tree.nodes[0].leaf.active = state::dock::TabIndex{1}; };
  draw(AppTabKind::PlayerTracker);
  EXPECT_EQ(state->records->write_accesses(), writes + 2);
}

TEST_F(NestedDockBodies, ModManagerDrawsInPlaceSoASaveMeanwhileStoresTheCatalogue) {
  {
    auto lock = state->records->write();
    records().mod_manager_info.filter_text = "ships";
    // A single category, so the "1" in the saved text shows that the catalogue was still in the
    // record when the save read it.
    records().mod_manager_info.categories.push_back({"Group", {}});
  }
  std::vector<std::string> seen;
  const auto panel = [&](const char* name) {
    // Copies name, since that parameter is gone once panel returns, while seen is shared by
    // reference.
    return [&, name](AppTabViewer&, state::tabs::mods::ModManagerInfo& info) {
      seen.push_back(std::string(name) + ":" + info.filter_text);
      EXPECT_EQ(&info, &records().mod_manager_info) << "the panes draw on the stored record itself";
    };
  };
  // A save forced between the start and the end of the frame: it reads under the read lock, as the save does.
  std::future<std::string> saved;
  // Starts the save from the first pane, while the other two have yet to draw. The future lives
  // outside this hook because destroying one from std::async waits for its task, and this task
  // cannot finish until the frame lets go of the lock.
  tabs.bodies.mod_category_filters = [&](AppTabViewer& v, state::tabs::mods::ModManagerInfo& info) {
    panel("filters")(v, info);
    saved = std::async(std::launch::async, [&] {
      auto lock = state->records->read();
      const auto& stored = records().mod_manager_info;
      return stored.filter_text + ":" + std::to_string(stored.categories.size());
    });
    EXPECT_EQ(saved.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "the save waits for the frame";
  };
  tabs.bodies.show_mod_table = panel("table");
  tabs.bodies.mod_details = [&](AppTabViewer& v, state::tabs::mods::ModManagerInfo& info) {
    panel("details")(v, info);
    // Changed in the last pane, long after the save began to wait. Reading "planes" and not
    // "ships" therefore proves that the save got in after the whole frame.
    info.filter_text = "planes";
  };
  const auto writes = state->records->write_accesses();
  draw(AppTabKind::ModManager);
  // Filters, table, details, in that order. All three see "ships" because the details pane notes
  // the text before changing it.
  EXPECT_EQ(seen, (std::vector<std::string>{"filters:ships", "table:ships", "details:ships"}));
  EXPECT_EQ(saved.get(), "planes:1") << "the save stored the user's record with the frame's change";
  EXPECT_EQ(records().mod_manager_info.filter_text, "planes");
  EXPECT_EQ(state->records->write_accesses(), writes + 1) << "every drawn frame counts, so the save task wakes";

  // A catalogue the user really empties is stored empty.
  tabs.bodies.mod_category_filters = [](AppTabViewer&, state::tabs::mods::ModManagerInfo& info) {
    info.categories.clear();
  };
  // The table and details hooks from above are still set and run again; the check below looks at
  // the categories alone.
  draw(AppTabKind::ModManager);
  auto lock = state->records->read();
  EXPECT_TRUE(records().mod_manager_info.categories.empty());
}

// The width of the child window whose name holds `name`, in the last frame.
float child_width(const std::string& name) {
  // ImGui keeps windows that are no longer submitted, so the Active test leaves out stale ones. It
  // builds a child's full name from its parent's name and an ID, hence the search for a part of
  // it. Gives -1 if no window matches.
  for (ImGuiWindow* window : GImGui->Windows) {
    if (window->Active && std::string(window->Name).find(name) != std::string::npos) return window->Size.x;
  }
  return -1;
}

TEST_F(NestedDockBodies, ModManagerSidePanelsKeepTheirMinimumWidths) {
  // Widths under the minimum are raised to it, one side independently of the other, and a larger
  // one such as 250 passes through unchanged.
  EXPECT_EQ(mod_manager_panel_widths({10, 20}).left, ModManagerPanels::kLeftMinimum);
  EXPECT_EQ(mod_manager_panel_widths({10, 20}).right, ModManagerPanels::kRightMinimum);
  EXPECT_EQ(mod_manager_panel_widths({250, 500}).left, 250);
  draw(AppTabKind::ModManager);
  EXPECT_EQ(child_width("mod_manager_right"), 400) << "opens at its minimum";
  EXPECT_EQ(child_width("mod_manager_left"), 200);
  // 30 is below the left panel's minimum, so the next frame draws it at 96, not at the 200 it
  // opened with. The limit thus holds for a stored width as well as in the helper tested above.
  tabs.mod_manager.left = 30;
  draw(AppTabKind::ModManager);
  EXPECT_EQ(child_width("mod_manager_left"), 96);
}

}  // namespace
