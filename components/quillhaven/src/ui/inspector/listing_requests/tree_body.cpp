/*
 * Works out collapse and selection changes for the listing tree from node ids, without drawing
 * anything. The selection helpers return nullopt when there is nothing to change or find, so a
 * caller can keep what it has.
 */
#include "quillhaven/ui/inspector/listing_requests/tree_body.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace quillhaven::ui::inspector::listing_requests {

void apply_default_collapse(bool& applied, std::size_t replay_count, const state::listing::GroupedListing& tree,
                            state::ui_memory::TreeViewState& state) {
  // A count equal to the limit does not collapse. The flag stays false until the limit is passed,
  // so a listing that grows later still gets its one default collapse.
  if (applied || replay_count <= kDefaultCollapseAbove) return;
  std::vector<state::ui_memory::GuiId> groups;
  groups.reserve(tree.groups.size());
  for (const auto& group : tree.groups) groups.push_back(group.node_id);
  state.collapse_new(groups);
  applied = true;
}

std::optional<std::vector<NodeId>> expand_group_selection(std::span<const NodeId> selected,
                                                          const ListingNodeMaps& maps) {
  std::unordered_set<NodeId> present(selected.begin(), selected.end());
  bool added = false;
  std::vector<NodeId> expanded;
  expanded.reserve(selected.size());
  // Children follow their group directly, and ids already selected are not added twice. With G and
  // a selected, and G holding a and b, the result is G, b, a. Only one level is expanded.
  for (const NodeId id : selected) {
    expanded.push_back(id);
    const auto children = maps.group_children.find(id);
    if (children == maps.group_children.end()) continue;
    for (const NodeId child : children->second) {
      if (present.insert(child).second) {
        expanded.push_back(child);
        added = true;
      }
    }
  }
  if (!added) return std::nullopt;
  return expanded;
}

std::optional<std::vector<NodeId>> range_selection(std::span<const NodeId> order, NodeId anchor,
                                                   NodeId clicked) {
  const auto from = std::ranges::find(order, anchor);
  const auto to = std::ranges::find(order, clicked);
  if (from == order.end() || to == order.end()) return std::nullopt;
  std::vector<NodeId> range;
  range.reserve(static_cast<std::size_t>(std::abs(to - from)) + 1);
  // The range always starts at the anchor. In the order 10, 20, 30, 40, anchor 40 and click 20
  // give 40, 30, 20.
  if (from <= to) {
    range.assign(from, to + 1);
  } else {
    // The end test follows the push, so the iterator never steps before the first element.
    for (auto it = from;; --it) {
      range.push_back(*it);
      if (it == to) break;
    }
  }
  return range;
}

std::optional<ReplayKey> first_replay(std::span<const NodeId> ids, const ListingNodeMaps& maps) {
  for (const NodeId id : ids) {
    if (auto key = maps.replay_of(id)) return key;
  }
  return std::nullopt;
}

}  // namespace quillhaven::ui::inspector::listing_requests
