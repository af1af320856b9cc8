/*
 * Runs the operations on dock layouts and compares the resulting trees as short texts. Small
 * builders make the starting layouts, a table pairs each with one operation and the text expected
 * after it, and separate tests cover several surfaces, emptied layouts and repair. Nodes are
 * addressed by position in an array, where the children of node i are 2i + 1 and 2i + 2, so a
 * split or a collapse changes the paths that are valid afterwards.
 */
#include "quillhaven/state/dock/ops.hpp"

#include "describe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace quillhaven::state::dock;
using Layout = DockLayout<int>;
using qh_test::describe;

constexpr SurfaceIndex kMain{0};

// Both numbers are positions, not tab values: in three_tabs, at(0, 2) is the tab with value 3.
TabPath at(std::uint64_t node, std::uint64_t tab) { return {kMain, NodeIndex{node}, TabIndex{tab}}; }
LeafPath leaf(std::uint64_t node) { return {kMain, NodeIndex{node}}; }

// A new layout has its first tab active but no focused leaf, hence "[1* 2 3]" without an f.
Layout three_tabs() { return new_layout<int>({1, 2, 3}); }
// V50([1* 2]|[3*]f)
Layout two_areas() {
  // The leaf at node 0 becomes a split: its remaining tabs move to node 1, and the split-off tab 3
  // gets the focused leaf at node 2.
  Layout layout = three_tabs();
  EXPECT_TRUE(split_leaf(layout, leaf(0), SplitSide::Right, at(0, 2)));
  return layout;
}
// V50([1*]|H50([2*]|[3*]f))
Layout three_areas() {
  Layout layout = three_tabs();
  // Takes tab 2 out first, leaving [1 3] at node 1, so tab 3 is then found at index 1 there.
  EXPECT_TRUE(split_leaf(layout, leaf(0), SplitSide::Right, at(0, 1)));
  // Splitting node 2 puts its old leaf at node 5 and the new one, with tab 3, at node 6.
  EXPECT_TRUE(split_leaf(layout, leaf(2), SplitSide::Bottom, at(1, 1)));
  return layout;
}

// One row of the table. The start is a function, so a row builds its own layout and no change
// carries over to the next.
struct OpCase {
  const char* name;
  std::function<Layout()> start;
  std::function<bool(Layout&)> op;
  // The value the operation must return; false also demands that the layout stays equal to its
  // copy from before.
  bool applies;
  const char* after;
};

class DockOps : public testing::TestWithParam<OpCase> {};

// The text covers just the main tree, so the two structural checks and the comparison with the
// copy look at what it can't show.
TEST_P(DockOps, GivesTheExpectedTree) {
  const OpCase& c = GetParam();
  Layout layout = c.start();
  const Layout before = layout;
  EXPECT_EQ(c.op(layout), c.applies);
  EXPECT_EQ(describe(layout), c.after);
  EXPECT_TRUE(is_consistent(layout) && is_connected(layout)) << describe(layout);
  if (!c.applies) {
    EXPECT_EQ(layout, before) << "a refused operation leaves the layout alone";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DockOps,
    testing::Values(
        OpCase{"push_goes_to_first_leaf_without_focus", three_tabs,
               [](Layout& l) {
                 // Without a focused leaf the first leaf receives the tab, which becomes active
                 // and takes the focus.
                 push_tab(l, 4);
                 return true;
               },
               true, "[1 2 3 4*]f"},
        OpCase{"push_goes_to_focused_leaf", two_areas,
               [](Layout& l) {
                 // The start has its focus on node 2, so moving it to node 1 shows that the push
                 // follows the focus.
                 focus_tab(l, at(1, 1));
                 push_tab(l, 4);
                 return true;
               },
               true, "V50([1 2 4*]f|[3*])"},
        OpCase{"focus_sets_active_and_focus", three_tabs, [](Layout& l) { return focus_tab(l, at(0, 1)); }, true,
               "[1 2* 3]f"},
        OpCase{"set_active_leaves_focus", two_areas, [](Layout& l) { return set_active(l, at(1, 1)); }, true,
               "V50([1 2*]|[3*]f)"},
        OpCase{"focus_out_of_range_refused", three_tabs, [](Layout& l) { return focus_tab(l, at(0, 3)); }, false,
               "[1* 2 3]"},
        OpCase{"remove_active_hands_over_right", three_tabs,
               [](Layout& l) { return remove_tab(l, at(0, 0)).has_value(); }, true, "[2* 3]"},
        OpCase{"remove_before_active_keeps_active_tab",
               [] {
                 // The active index has to drop from 2 to 1 when an earlier tab goes, so that tab
                 // 3 stays the active one.
                 Layout l = three_tabs();
                 set_active(l, at(0, 2));
                 return l;
               },
               [](Layout& l) { return remove_tab(l, at(0, 0)).has_value(); }, true, "[2 3*]"},
        OpCase{"remove_last_active_goes_left",
               [] {
                 // With no tab to the right of the removed one, the active mark falls back to tab
                 // 2 on its left.
                 Layout l = three_tabs();
                 set_active(l, at(0, 2));
                 return l;
               },
               [](Layout& l) { return remove_tab(l, at(0, 2)).has_value(); }, true, "[1 2*]"},
        OpCase{"reorder_forward", three_tabs, [](Layout& l) { return move_tab_in_leaf(l, at(0, 0), 2); }, true,
               "[2 3 1*]"},
        OpCase{"reorder_backward", three_tabs, [](Layout& l) { return move_tab_in_leaf(l, at(0, 2), 0); }, true,
               "[3* 1 2]"},
        OpCase{"reorder_past_end_refused", three_tabs, [](Layout& l) { return move_tab_in_leaf(l, at(0, 0), 3); },
               false, "[1* 2 3]"},
        OpCase{"split_right", three_tabs, [](Layout& l) { return split_leaf(l, leaf(0), SplitSide::Right, at(0, 2)); },
               true, "V50([1* 2]|[3*]f)"},
        OpCase{"split_left", three_tabs, [](Layout& l) { return split_leaf(l, leaf(0), SplitSide::Left, at(0, 0)); },
               true, "V50([1*]f|[2* 3])"},
        OpCase{"split_top", three_tabs, [](Layout& l) { return split_leaf(l, leaf(0), SplitSide::Top, at(0, 1)); },
               true, "H50([2*]f|[1* 3])"},
        OpCase{"split_bottom", three_tabs,
               [](Layout& l) { return split_leaf(l, leaf(0), SplitSide::Bottom, at(0, 1)); }, true,
               "H50([1* 3]|[2*]f)"},
        OpCase{"split_own_only_tab_refused", [] { return new_layout<int>({1}); },
               [](Layout& l) { return split_leaf(l, leaf(0), SplitSide::Right, at(0, 0)); }, false, "[1*]"},
        OpCase{"split_with_tab_of_other_leaf_collapses_it", two_areas,
               [](Layout& l) { return split_leaf(l, leaf(1), SplitSide::Bottom, at(2, 0)); }, true,
               "H50([1* 2]|[3*]f)"},
        OpCase{"move_last_tab_collapses_leaf", two_areas,
               [](Layout& l) { return move_tab_to_leaf(l, at(2, 0), leaf(1)); }, true, "[1 2 3*]f"},
        OpCase{"move_to_other_leaf", two_areas, [](Layout& l) { return move_tab_to_leaf(l, at(1, 0), leaf(2)); }, true,
               "V50([2*]|[3 1*]f)"},
        OpCase{"move_to_own_leaf_refused", two_areas, [](Layout& l) { return move_tab_to_leaf(l, at(1, 0), leaf(1)); },
               false, "V50([1* 2]|[3*]f)"},
        OpCase{"remove_focused_leaf_moves_focus_to_sibling", two_areas,
               [](Layout& l) { return remove_tab(l, at(2, 0)).has_value(); }, true, "[1* 2]f"},
        OpCase{"nested_sibling_subtree_takes_root", three_areas,
               [](Layout& l) { return remove_tab(l, at(1, 0)).has_value(); }, true, "H50([2*]|[3*]f)"},
        OpCase{"nested_leaf_collapses_into_parent", three_areas,
               [](Layout& l) { return remove_tab(l, at(6, 0)).has_value(); }, true, "V50([1*]|[2*]f)"},
        OpCase{"remove_if", two_areas,
               [](Layout& l) { return remove_tabs_if(l, [](int tab) { return tab != 1; }) == 2; }, true, "[1*]f"},
        OpCase{"fraction_set", two_areas, [](Layout& l) { return set_split_fraction(l, kMain, NodeIndex{0}, 0.3f); },
               true, "V30([1* 2]|[3*]f)"},
        OpCase{"fraction_clamped_high", two_areas,
               [](Layout& l) { return set_split_fraction(l, kMain, NodeIndex{0}, 2.0f); }, true, "V95([1* 2]|[3*]f)"},
        OpCase{"fraction_clamped_low", two_areas,
               [](Layout& l) { return set_split_fraction(l, kMain, NodeIndex{0}, -1.0f); }, true, "V5([1* 2]|[3*]f)"},
        OpCase{"fraction_nan_refused", two_areas,
               [](Layout& l) { return set_split_fraction(l, kMain, NodeIndex{0}, std::nanf("")); }, false,
               "V50([1* 2]|[3*]f)"},
        OpCase{"fraction_of_leaf_refused", two_areas,
               [](Layout& l) { return set_split_fraction(l, kMain, NodeIndex{1}, 0.3f); }, false, "V50([1* 2]|[3*]f)"}),
    [](const testing::TestParamInfo<OpCase>& param) { return std::string(param.param.name); });

TEST(DockOps, FindsTabsInOrderAcrossSurfaces) {
  Layout layout = two_areas();
  Surface<int> window;
  window.kind = Surface<int>::Kind::Window;
  // Tab 3 now exists in both surfaces, so the search order decides which path is found.
  window.tree = new_layout<int>({7, 3}).surfaces.front().tree;
  layout.surfaces.push_back(window);

  EXPECT_EQ(find_tab(layout, 3), at(2, 0)) << "the main surface comes first";
  const auto seven = find_tab(layout, 7);
  ASSERT_TRUE(seven);
  EXPECT_EQ(*seven, (TabPath{SurfaceIndex{1}, NodeIndex{0}, TabIndex{0}}));
  EXPECT_FALSE(find_tab(layout, 9));

  // The window's last tabs leave: the surface goes and the focus returns to the main area.
  layout.focused_surface = SurfaceIndex{1};
  // The higher index goes first; the remaining tab keeps index 0 and the next path still names it.
  remove_tab(layout, TabPath{SurfaceIndex{1}, NodeIndex{0}, TabIndex{1}});
  remove_tab(layout, TabPath{SurfaceIndex{1}, NodeIndex{0}, TabIndex{0}});
  // The emptied surface keeps its slot as Empty instead of being erased from the list.
  EXPECT_EQ(layout.surfaces[1].kind, Surface<int>::Kind::Empty);
  EXPECT_EQ(layout.focused_surface, SurfaceIndex{0});
  EXPECT_TRUE(is_consistent(layout));
  // The main tree kept its own focused leaf while the window had the focus, so it is still node 2.
  EXPECT_EQ(focused_leaf(layout), leaf(2));
}

TEST(DockOps, PushIntoAnEmptiedMainAreaMakesARootLeaf) {
  Layout layout = new_layout<int>({1});
  remove_tab(layout, at(0, 0));
  // Removing the only tab leaves no nodes at all, not an empty root leaf.
  EXPECT_TRUE(layout.surfaces.front().tree.nodes.empty());
  EXPECT_EQ(push_tab(layout, 5), at(0, 0));
  EXPECT_EQ(describe(layout), "[5*]f");

  // This layout has no surfaces either, so the push must create the main one before its root leaf.
  Layout nothing;
  push_tab(nothing, 6);
  EXPECT_EQ(describe(nothing), "[6*]f");
  EXPECT_TRUE(is_consistent(nothing));
}

TEST(DockOps, RepairReplacesOnlyBrokenOrEmptyLayouts) {
  const Layout fallback = new_layout<int>({9});
  // Takes the layout by value, so the damage stays local. "[9*]" as a result means that the
  // fallback was used.
  auto repaired = [&](Layout layout) {
    repair(layout, fallback);
    return describe(layout);
  };
  EXPECT_EQ(repaired(two_areas()), "V50([1* 2]|[3*]f)");

  Layout active_out_of_range = three_tabs();
  // Three tabs allow the indices 0 to 2, so 3 is one past the end.
  active_out_of_range.surfaces[0].tree.nodes[0].leaf.active = TabIndex{3};
  EXPECT_EQ(repaired(active_out_of_range), "[9*]");

  Layout no_tab = new_layout<int>({1});
  // Nothing is broken here, but a layout without tabs is replaced too.
  remove_tab(no_tab, at(0, 0));
  EXPECT_EQ(repaired(no_tab), "[9*]");

  Layout split_without_child = two_areas();
  // The split at node 0 needs nodes 1 and 2; dropping the last one takes its right child away.
  split_without_child.surfaces[0].tree.nodes.pop_back();
  EXPECT_EQ(repaired(split_without_child), "[9*]");

  Layout orphan = three_tabs();  // a leaf under a leaf is never drawn
  // Node 1 is a child position of node 0, which is still a leaf and not a split.
  orphan.surfaces[0].tree.nodes.resize(2);
  orphan.surfaces[0].tree.nodes[1].kind = Node<int>::Kind::Leaf;
  orphan.surfaces[0].tree.nodes[1].leaf.tabs = {4};
  EXPECT_EQ(repaired(orphan), "[9*]");

  Layout window_first;
  // The first surface has to be the main one; a window in its place makes the layout unusable.
  window_first.surfaces.push_back(Surface<int>{Surface<int>::Kind::Window, {}, {}});
  EXPECT_EQ(repaired(window_first), "[9*]");
}

}  // namespace
