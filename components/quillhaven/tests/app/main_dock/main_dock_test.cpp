/*
 * Checks the main dock's default, restore, focus and drawing by turning layouts into short strings
 * and comparing those. The plain tests share one split layout with workspace tabs. The drawn tests
 * run the dock in headless ImGui frames, where a viewer keeps header rectangles for later clicks
 * to aim at. The persisted records link both: restore reads what a store put there, and their
 * write counter shows whether drawing stored anything.
 */
#include "quillhaven/app/main_dock/main_dock.hpp"

#include "../../state/dock/describe.hpp"
#include "../../support/headless_imgui.hpp"
#include "quillhaven/state/dock/ops.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace quillhaven;
using app::main_dock::MainDock;
using state::tabs::AppTab;
using state::tabs::AppTabKind;

// The enum's numeric value is the array index, so the names must stay in enum order and a new kind
// needs an entry. Replay tabs get their workspace appended: replay_parser(5) becomes "Replay5".
std::string name(const AppTab& tab) {
  static const char* const kNames[] = {"Unpacker", "Replay", "Settings", "Tracker", "Mods", "Armor", "Stats", "Search"};
  std::string out = kNames[static_cast<int>(tab.kind)];
  if (tab.kind == AppTabKind::ReplayParser) out += std::to_string(tab.workspace);
  return out;
}
std::string describe(const MainDock& dock) { return qh_test::describe(dock, name); }

TEST(MainDock, DefaultHoldsTheSevenTabsInOrderFirstActive) {
  EXPECT_EQ(describe(app::main_dock::default_main_dock()), "[Replay0* Stats Tracker Search Armor Unpacker Settings]");
}

// Starts as one leaf: Replay0, Replay5, Search, Replay9. Splitting off tab 2 turns node 0 into the
// split, leaves three tabs in node 1 and puts Search in node 2. Replay9 is now tab 2 of node 1 and
// moves over to join Search, where it becomes active.
MainDock split_with_workspaces() {
  MainDock dock = state::dock::new_layout<AppTab>(
      {AppTab::replay_parser(0), AppTab::replay_parser(5), AppTab::of(AppTabKind::Search), AppTab::replay_parser(9)});
  const state::dock::LeafPath root{state::dock::SurfaceIndex{0}, state::dock::NodeIndex{0}};
  EXPECT_TRUE(state::dock::split_leaf(dock, root, state::dock::SplitSide::Right, {{0}, {0}, {2}}));
  EXPECT_TRUE(
      state::dock::move_tab_to_leaf(dock, {{0}, {1}, {2}}, {state::dock::SurfaceIndex{0}, state::dock::NodeIndex{2}}));
  return dock;
}

TEST(MainDock, RestoreDropsTabsOfWorkspacesThatAreGone) {
  state::records::PersistedRecordsHandle records;
  // Answers false for workspace 0 as well, yet Replay0 survives below: that tab does not depend on
  // the predicate.
  const auto only_five = [](std::uint64_t id) { return id == 5; };
  EXPECT_EQ(describe(app::main_dock::restore_main_dock(records, only_five)),
            describe(app::main_dock::default_main_dock()))
      << "nothing stored: the default";

  app::main_dock::store_main_dock(records, split_with_workspaces());
  EXPECT_EQ(describe(*records.value().main_dock), "V50([Replay0* Replay5]|[Search Replay9*]f)");
  // Replay9 was the active tab of the right leaf, so dropping it must also bring the active index
  // back to Search.
  EXPECT_EQ(describe(app::main_dock::restore_main_dock(records, only_five)), "V50([Replay0* Replay5]|[Search*]f)");
  EXPECT_EQ(describe(app::main_dock::restore_main_dock(records, {})), "V50([Replay0*]|[Search*]f)");

  // A stored dock of nothing but gone workspaces leaves no tab: the default comes back.
  app::main_dock::store_main_dock(records, state::dock::new_layout<AppTab>({AppTab::replay_parser(9)}));
  EXPECT_EQ(describe(app::main_dock::restore_main_dock(records, only_five)),
            describe(app::main_dock::default_main_dock()));

  MainDock broken = split_with_workspaces();
  // Node 1 holds two tabs, so index 8 points past its end. Restore gives up the whole layout here
  // instead of clamping the index.
  broken.surfaces[0].tree.nodes[1].leaf.active = state::dock::TabIndex{8};
  app::main_dock::store_main_dock(records, broken);
  EXPECT_EQ(describe(app::main_dock::restore_main_dock(records, only_five)),
            describe(app::main_dock::default_main_dock()));
}

TEST(MainDock, BringToFrontActivatesWithoutMovingTheFocus) {
  MainDock dock = split_with_workspaces();
  EXPECT_TRUE(app::main_dock::bring_to_front(dock, AppTab::replay_parser(5)));
  EXPECT_EQ(describe(dock), "V50([Replay0 Replay5*]|[Search Replay9*]f)");
  // Settings is not in this layout: the call reports false and adds no tab.
  EXPECT_FALSE(app::main_dock::bring_to_front(dock, AppTab::of(AppTabKind::Settings)));
  EXPECT_EQ(describe(dock), "V50([Replay0 Replay5*]|[Search Replay9*]f)");
}

class ShownMainDock : public testing::Test {
 protected:
  void frame(ImVec2 mouse, bool middle = false) {
    ImGui::GetIO().MouseDown[2] = middle;
    gui.frame(
        [&] {
          ImGui::SetNextWindowPos({0, 0});
          ImGui::SetNextWindowSize({1000, 600});
          ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
          app::main_dock::show_main_dock(dock, viewer, &records);
          ImGui::End();
        },
        mouse);
    ImGui::GetIO().MouseDown[2] = false;
  }
  // Hover, press, release: ImGui sees a click as a change of button state between frames, so the
  // press needs a frame without it on either side.
  void middle_click(ImVec2 at) {
    frame(at);
    frame(at, true);
    frame(at);
  }

  // Keeps where each header was drawn.
  struct Viewer final : app::dock::TabViewer<AppTab> {
    std::string title(AppTab& tab) override { return name(tab); }
    std::uint64_t id(const AppTab& tab) override { return tab.workspace; }
    void ui(AppTab&) override {}
    // The main dock's rule: only workspace replay tabs and Search close.
    bool closeable(const AppTab& tab) override {
      return (tab.kind == AppTabKind::ReplayParser && tab.workspace != 0) || tab.kind == AppTabKind::Search;
    }
    void header_drawn(const AppTab& tab, const state::dock::Rect& rect) override { headers[name(tab)] = rect; }
    std::map<std::string, state::dock::Rect> headers;
  };
  static ImVec2 centre(const state::dock::Rect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

  qh_test::HeadlessImGui gui{1000, 600};
  Viewer viewer;
  MainDock dock = app::main_dock::default_main_dock();
  state::records::PersistedRecordsHandle records;
};

TEST_F(ShownMainDock, ChangesAreStoredAndLookingIsNot) {
  // The mouse is outside the window, so nothing but drawing happens in these frames.
  frame({-1, -1});
  frame({-1, -1});
  EXPECT_EQ(records.write_accesses(), 0u) << "an unchanged dock raises nothing for the save";
  EXPECT_FALSE(records.value().main_dock);

  middle_click(centre(viewer.headers.at("Settings")));
  EXPECT_EQ(records.write_accesses(), 0u) << "Settings does not close";
  // The rectangle comes from the last drawn frame and still fits, because the click on Settings
  // left the tabs as they were.
  middle_click(centre(viewer.headers.at("Search")));
  EXPECT_EQ(records.write_accesses(), 1u);
  ASSERT_TRUE(records.value().main_dock);
  EXPECT_EQ(describe(*records.value().main_dock), "[Replay0* Stats Tracker Armor Unpacker Settings]");
}

TEST_F(ShownMainDock, ABrokenDockIsReplacedByTheDefaultAndStored) {
  // The default's single leaf has seven tabs, so index 40 is out of range.
  dock.surfaces[0].tree.nodes[0].leaf.active = state::dock::TabIndex{40};
  frame({-1, -1});
  EXPECT_EQ(describe(dock), describe(app::main_dock::default_main_dock()));
  ASSERT_TRUE(records.value().main_dock);
  EXPECT_EQ(*records.value().main_dock, dock);
}

}  // namespace
