#include "quillhaven/ui/inspector/listing_requests/tree_body.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::inspector::listing_requests;
using state::listing::GroupedListing;
using state::listing::ListingEntry;

// Two date groups: the first holds replays 0 and 1, the second replay 2.
struct TwoGroups {
  GroupedListing tree;
  std::shared_ptr<state::listing::ListingNodeMaps> maps = std::make_shared<state::listing::ListingNodeMaps>();
  NodeId leaf[3] = {101, 102, 103};

  TwoGroups() {
    auto entries = std::make_shared<std::vector<ListingEntry>>();
    for (int i = 0; i < 3; ++i) {
      entries->push_back({"/r/" + std::to_string(i) + ".krevreplay", static_cast<std::uint8_t>(i), nullptr});
      maps->leaf_replays.emplace(leaf[i], static_cast<std::uint32_t>(i));
    }
    maps->entries = entries;
    maps->group_children.emplace(1, std::vector<NodeId>{leaf[0], leaf[1]});
    maps->group_children.emplace(2, std::vector<NodeId>{leaf[2]});
    tree.groups = {{"01.01.2026", {0, 1}, 1}, {"02.01.2026", {2}, 2}};
    tree.node_maps = maps;
  }
};

TEST(DefaultCollapse, ClosesUnknownGroupsOfListingsAboveFiveHundredOnce) {
  TwoGroups listing;
  state::ui_memory::TreeViewState state;
  bool applied = false;
  apply_default_collapse(applied, 500, listing.tree, state);
  EXPECT_FALSE(applied);
  EXPECT_TRUE(state.open.empty()) << "500 replays stay open";

  state.open[2] = true;  // the user opened this one already
  apply_default_collapse(applied, 501, listing.tree, state);
  EXPECT_TRUE(applied);
  EXPECT_EQ(state.open, (std::map<state::ui_memory::GuiId, bool>{{1, false}, {2, true}}));

  // A group that appears later opens with the tree's default.
  listing.tree.groups.push_back({"03.01.2026", {}, 3});
  apply_default_collapse(applied, 900, listing.tree, state);
  EXPECT_FALSE(state.open.contains(3));
}

TEST(GroupSelection, SelectedGroupsBringTheirReplaysOnce) {
  TwoGroups listing;
  const auto& maps = *listing.maps;
  struct Case {
    std::vector<NodeId> selected;
    std::optional<std::vector<NodeId>> expected;
  };
  const std::vector<Case> cases = {
      {{1}, std::vector<NodeId>{1, 101, 102}},
      {{101, 1}, std::vector<NodeId>{101, 1, 102}},  // a replay selected already is not repeated
      {{2, 1}, std::vector<NodeId>{2, 103, 1, 101, 102}},
      {{1, 101, 102}, std::nullopt},  // nothing to add: the selection stands
      {{101, 103}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_group_selection(c.selected, maps), c.expected);
}

TEST(GroupSelection, AShiftClickTakesTheShownRowsFromTheAnchorOn) {
  const std::vector<NodeId> shown{1, 101, 102, 2, 103};
  struct Case {
    NodeId anchor;
    NodeId clicked;
    std::optional<std::vector<NodeId>> expected;
  };
  const std::vector<Case> cases = {
      {101, 103, std::vector<NodeId>{101, 102, 2, 103}},
      {103, 101, std::vector<NodeId>{103, 2, 102, 101}},  // upwards, the anchor still first
      {102, 102, std::vector<NodeId>{102}},
      {1, 2, std::vector<NodeId>{1, 101, 102, 2}},
      {104, 101, std::nullopt},  // the anchor is not shown (its group was closed)
      {101, 999, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(range_selection(shown, c.anchor, c.clicked), c.expected) << c.anchor;
  EXPECT_EQ(range_selection({}, 1, 1), std::nullopt);
}

TEST(GroupSelection, ActivationOpensTheFirstReplayAmongTheIds) {
  TwoGroups listing;
  const auto& maps = *listing.maps;
  EXPECT_EQ(first_replay(std::vector<NodeId>{1, 103, 101}, maps), (ReplayKey{"/r/2.krevreplay", 2}));
  EXPECT_EQ(first_replay(std::vector<NodeId>{1, 2, 999}, maps), std::nullopt);
}

}  // namespace
