/*
 * Exercises the typed store that carries interface state and one-time requests between frames,
 * keyed by hashed ids. Requests are stored by one part of the interface and removed by take,
 * whereas flags and filters stay and are read with get. The later tests cover the tree state kept
 * in the same store: selection, open flags, and how a search over nations and ship classes decides
 * which nodes are open.
 */
#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::state::ui_memory;

// Reading or taking with the wrong type returns nothing and leaves the entry in place, which the
// later reads of the same id rely on. Only a take with the matching type removes it.
TEST(UiMemory, RequestIsTakenOnceAndEntriesAreTyped) {
  UiMemory memory;
  const GuiId render = gui_id(3, keys::CONTEXT_MENU_RENDER_REPLAY);
  memory.store<ReplayPath>(render, "/r/a.krevreplay");

  EXPECT_FALSE(memory.get<bool>(render).has_value()) << "another type sees no entry";
  EXPECT_FALSE(memory.take<ReplayPathList>(render).has_value());
  EXPECT_EQ(memory.get<ReplayPath>(render), ReplayPath("/r/a.krevreplay"));
  EXPECT_EQ(memory.take<ReplayPath>(render), ReplayPath("/r/a.krevreplay"));
  EXPECT_FALSE(memory.take<ReplayPath>(render).has_value()) << "the next frame does not open it again";
}

// The workspace number is part of the id, so a request for workspace 1 cannot be taken by
// workspace 0 or by a reader that forgets the scope.
TEST(UiMemory, EachWorkspaceHasItsOwnScopedRequest) {
  UiMemory memory;
  memory.store<ReplayPath>(gui_id(0, keys::OPEN_REPLAY_NEW_TAB), "/default/x.krevreplay");
  memory.store<ReplayPath>(gui_id(1, keys::OPEN_REPLAY_NEW_TAB), "/other/y.krevreplay");

  EXPECT_FALSE(memory.take<ReplayPath>(gui_id(keys::OPEN_REPLAY_NEW_TAB)).has_value()) << "unscoped is another id";
  EXPECT_EQ(memory.take<ReplayPath>(gui_id(1, keys::OPEN_REPLAY_NEW_TAB)), ReplayPath("/other/y.krevreplay"));
  EXPECT_EQ(memory.take<ReplayPath>(gui_id(0, keys::OPEN_REPLAY_NEW_TAB)), ReplayPath("/default/x.krevreplay"));
}

TEST(UiMemory, IdsAreStableAndKeepTheirPartsApart) {
  // FNV-1a over the part and a 0xFF separator, the same in every run (computed in Python).
  EXPECT_EQ(gui_id("show_game_chat"), 3110749975185976007ULL);
  // Without the separator both calls would hash the same bytes, abc, and two unrelated entries
  // would share one id.
  EXPECT_NE(gui_id("ab", "c"), gui_id("a", "bc"));
  EXPECT_NE(gui_id(0, "x"), gui_id(1, "x"));
  // A nation and a ship may have the same name, so the kind of node has to enter the id as well.
  EXPECT_NE(armor_nation_node("usa"), armor_ship_node("usa"));
  EXPECT_NE(armor_class_node("usa", "Cruiser"), armor_class_node("usa", "Destroyer"));
}

// One id holds one pending request. Storing {b, c} over {a} replaces it instead of queueing, so a
// single take empties the slot.
TEST(UiMemory, LaterRequestReplacesThePendingOne) {
  UiMemory memory;
  const GuiId id = gui_id(keys::PENDING_CONFIRMATION_REQUEST);
  memory.store(id, ConfirmationRequest{ConfirmationRequest::SetAsSessionStats{{"a"}}});
  memory.store(id, ConfirmationRequest{ConfirmationRequest::SetAsSessionStats{{"b", "c"}}});
  EXPECT_EQ(memory.take<ConfirmationRequest>(id),
            (ConfirmationRequest{ConfirmationRequest::SetAsSessionStats{{"b", "c"}}}));
  EXPECT_FALSE(memory.take<ConfirmationRequest>(id).has_value());
}

TEST(UiMemory, ChatButtonTogglesAndClosingTheWindowClearsTheFlag) {
  UiMemory memory;
  const GuiId chat = gui_id(keys::SHOW_GAME_CHAT);
  // No value is stored yet, so the first toggle counts the missing flag as false and turns it on.
  toggle_flag(memory, chat);
  EXPECT_EQ(memory.get<bool>(chat), true);
  toggle_flag(memory, chat);
  EXPECT_EQ(memory.get<bool>(chat), false);

  toggle_flag(memory, chat);
  memory.store(chat, false);  // the window stores back its open state after its close button
  EXPECT_EQ(memory.get<bool>(chat), false);
}

// Reading a missing filter yields the default, and update also starts from the default, so the
// callback can change single fields without a store beforehand.
TEST(UiMemory, FilterStartsAtItsDefault) {
  UiMemory memory;
  const GuiId id = gui_id(keys::RENDERER_TIMELINE_FILTER);
  EXPECT_EQ(memory.get_or_default<TimelineFilter>(id), TimelineFilter{});
  memory.update<TimelineFilter>(id, [](TimelineFilter& f) {
    f.search = "fire";
    f.enabled[2] = false;
  });
  const auto stored = memory.get<TimelineFilter>(id);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->search, "fire");
  EXPECT_FALSE(stored->enabled[2]);
}

// The kept node follows the selection: {5, 6} keeps the first, 5, and an empty selection clears
// it.
TEST(TreeViewState, SelectionAndNewNodes) {
  TreeViewState tree;
  tree.select({5, 6});
  EXPECT_EQ(tree.selected, (std::vector<GuiId>{5, 6}));
  EXPECT_EQ(tree.kept, 5U);
  tree.select({});
  EXPECT_FALSE(tree.kept.has_value());

  tree.open[1] = true;
  // Only node 2 is unknown and gets a closed flag. Overwriting node 1 as well would shut what the
  // user had opened.
  tree.collapse_new({1, 2});
  EXPECT_TRUE(tree.open.at(1)) << "a known node keeps its flag";
  EXPECT_FALSE(tree.open.at(2));

  tree.select({7, 8});
  tree.select_single(7);
  EXPECT_EQ(tree.selected, std::vector<GuiId>{7});
  EXPECT_EQ(tree.kept, 7U);
}

// A matching ship opens its class and its nation: "flet" opens usa and its destroyers but not its
// carriers. Class nodes are keyed by the display label, so the carrier is looked up as Aircraft
// Carrier and the unknown Hovercraft as Other.
TEST(ArmorTree, ExpandToSearch) {
  const std::vector<ArmorTreeNation> nations = {
      {"usa", {{"Destroyer", "fletcher"}, {"AirCarrier", "midway"}}},
      {"japan", {{"Destroyer", "shimakaze"}, {"Hovercraft", "odd"}}},
  };
  struct Case {
    std::string search;
    bool usa, japan, usa_dd, usa_cv, japan_dd, japan_other;
  };
  const Case cases[] = {
      {"flet", true, false, true, false, false, false},
      {"odd", false, true, false, false, false, true},
      {"zzz", false, false, false, false, false, false},  // no match collapses everything
      {"", false, false, false, false, false, false},     // clearing collapses everything
  };
  // The tree is shared by all rows, so each search must also close what the previous one opened.
  TreeViewState tree;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    expand_armor_tree_to_search(tree, nations, c.search);
    // at() throws for a missing key, so the expansion has to write a flag for closed nodes too.
    EXPECT_EQ(tree.open.at(armor_nation_node("usa")), c.usa);
    EXPECT_EQ(tree.open.at(armor_nation_node("japan")), c.japan);
    EXPECT_EQ(tree.open.at(armor_class_node("usa", "Destroyer")), c.usa_dd);
    EXPECT_EQ(tree.open.at(armor_class_node("usa", "Aircraft Carrier")), c.usa_cv);
    EXPECT_EQ(tree.open.at(armor_class_node("japan", "Destroyer")), c.japan_dd);
    EXPECT_EQ(tree.open.at(armor_class_node("japan", "Other")), c.japan_other);
  }
}

// on_frame returns whether it applied the search. Applying it on every frame would reopen nodes
// the user has just closed; a changed text, from "des" to "moin", does override a manual close.
TEST(ArmorTree, RunsOnlyWhenTheSearchTextChanges) {
  UiMemory memory;
  ArmorTreeSearch search;
  const std::vector<ArmorTreeNation> nations = {{"usa", {{"Cruiser", "des moines"}}}};
  EXPECT_TRUE(search.on_frame(memory, nations, "des"));
  EXPECT_FALSE(search.on_frame(memory, nations, "des"));

  // A node closed by hand stays closed while the text is unchanged.
  memory.update<TreeViewState>(gui_id(keys::ARMOR_SHIP_TREE),
                               [](TreeViewState& t) { t.open[armor_nation_node("usa")] = false; });
  EXPECT_FALSE(search.on_frame(memory, nations, "des"));
  EXPECT_FALSE(memory.get<TreeViewState>(gui_id(keys::ARMOR_SHIP_TREE))->open.at(armor_nation_node("usa")));

  EXPECT_TRUE(search.on_frame(memory, nations, "moin"));
  EXPECT_TRUE(memory.get<TreeViewState>(gui_id(keys::ARMOR_SHIP_TREE))->open.at(armor_nation_node("usa")));
}

// Species without a label of their own, including an empty name, fall into Other, so no ship is
// left without a class node.
TEST(ArmorTree, ClassLabels) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"AirCarrier", "Aircraft Carrier"},
      {"Auxiliary", "Auxiliary"},
      {"Battleship", "Battleship"},
      {"Cruiser", "Cruiser"},
      {"Destroyer", "Destroyer"},
      {"Submarine", "Submarine"},
      {"Hovercraft", "Other"},
      {"", "Other"},
  };
  for (const auto& [species, label] : cases) EXPECT_EQ(armor_class_label(species), label);
}

}  // namespace
