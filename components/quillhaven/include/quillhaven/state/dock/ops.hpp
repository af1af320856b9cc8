#pragma once
// Operations on a `DockLayout`: finding, focusing, adding, closing and moving tabs, splitting areas and
// resizing splits. No GUI code; the widget and its callers share these. Every operation that takes
// indices checks them and does nothing (returning false or nothing) when they do not fit.

#include "quillhaven/state/dock/layout.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace quillhaven::state::dock {

// Where a tab sits: surface, leaf node, index within the leaf.
struct TabPath {
  SurfaceIndex surface;
  NodeIndex node;
  TabIndex tab;
  bool operator==(const TabPath&) const = default;
};

// A leaf node of a surface.
struct LeafPath {
  SurfaceIndex surface;
  NodeIndex node;
  bool operator==(const LeafPath&) const = default;
};

// Which side of an area a dropped tab goes to; Left/Right give a Vertical split (halves side by side),
// Top/Bottom a Horizontal one.
enum class SplitSide { Left, Right, Top, Bottom };

// The range a split's fraction is kept in, so neither half vanishes.
inline constexpr float kMinSplitFraction = 0.05f;
inline constexpr float kMaxSplitFraction = 0.95f;

namespace detail {

inline std::size_t parent_of(std::size_t i) { return (i - 1) / 2; }

// Whether `i` lies in the subtree rooted at `root`.
inline bool in_subtree(std::size_t i, std::size_t root) {
  while (i > root) i = parent_of(i);
  return i == root;
}

// The index that `i` (in the subtree of `from`) gets when that subtree is moved to `to`.
inline std::size_t relocate(std::size_t i, std::size_t from, std::size_t to) {
  std::vector<bool> right_turns;
  while (i != from) {
    right_turns.push_back(i % 2 == 0);
    i = parent_of(i);
  }
  std::size_t out = to;
  for (auto it = right_turns.rbegin(); it != right_turns.rend(); ++it) out = 2 * out + (*it ? 2 : 1);
  return out;
}

template <class Tab>
void trim(Tree<Tab>& tree) {
  while (!tree.nodes.empty() && tree.nodes.back().kind == Node<Tab>::Kind::Empty) tree.nodes.pop_back();
}

template <class Tab>
std::optional<NodeIndex> first_leaf_in(const Tree<Tab>& tree, std::size_t root) {
  for (std::size_t i = root; i < tree.nodes.size(); ++i) {
    if (tree.nodes[i].kind == Node<Tab>::Kind::Leaf && in_subtree(i, root)) return NodeIndex{i};
  }
  return std::nullopt;
}

template <class Tab>
bool valid_leaf(const DockLayout<Tab>& layout, LeafPath at) {
  if (at.surface.value >= layout.surfaces.size()) return false;
  const auto& surface = layout.surfaces[at.surface.value];
  if (surface.kind == Surface<Tab>::Kind::Empty) return false;
  const auto& nodes = surface.tree.nodes;
  return at.node.value < nodes.size() && nodes[at.node.value].kind == Node<Tab>::Kind::Leaf;
}

// The leaf at `empty` has no tab left: its sibling's subtree takes the parent's place (the root leaf leaves
// an empty tree, and a window surface with an empty tree goes). Keeps the focused node on the same leaf.
template <class Tab>
void collapse_empty_leaf(DockLayout<Tab>& layout, SurfaceIndex surface_index, std::size_t empty) {
  auto& surface = layout.surfaces[surface_index.value];
  auto& tree = surface.tree;
  auto& nodes = tree.nodes;
  if (empty == 0) {
    nodes.clear();
    tree.focused_node.reset();
    if (surface.kind == Surface<Tab>::Kind::Window) {
      surface = Surface<Tab>{};
      if (layout.focused_surface == surface_index) layout.focused_surface = SurfaceIndex{0};
    }
    return;
  }
  const std::size_t parent = parent_of(empty);
  const std::size_t sibling = empty % 2 == 1 ? empty + 1 : empty - 1;
  std::vector<std::pair<std::size_t, Node<Tab>>> moved;
  for (std::size_t i = sibling; i < nodes.size(); ++i) {
    if (nodes[i].kind != Node<Tab>::Kind::Empty && in_subtree(i, sibling)) {
      moved.emplace_back(relocate(i, sibling, parent), std::move(nodes[i]));
    }
  }
  for (std::size_t i = parent; i < nodes.size(); ++i) {
    if (in_subtree(i, parent)) nodes[i] = Node<Tab>{};
  }
  for (auto& [at, node] : moved) nodes[at] = std::move(node);
  trim(tree);
  if (tree.focused_node) {
    const std::size_t focused = tree.focused_node->value;
    if (in_subtree(focused, sibling)) {
      tree.focused_node = NodeIndex{relocate(focused, sibling, parent)};
    } else if (focused == empty || focused == parent) {
      tree.focused_node = first_leaf_in(tree, parent);
    }
  }
}

}  // namespace detail

// The first tab for which `pred` holds, surfaces and nodes in order.
template <class Tab, class Pred>
std::optional<TabPath> find_tab_if(const DockLayout<Tab>& layout, Pred&& pred) {
  for (std::size_t s = 0; s < layout.surfaces.size(); ++s) {
    const auto& surface = layout.surfaces[s];
    if (surface.kind == Surface<Tab>::Kind::Empty) continue;
    const auto& nodes = surface.tree.nodes;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
      if (nodes[n].kind != Node<Tab>::Kind::Leaf) continue;
      const auto& tabs = nodes[n].leaf.tabs;
      for (std::size_t t = 0; t < tabs.size(); ++t) {
        if (pred(tabs[t])) return TabPath{SurfaceIndex{s}, NodeIndex{n}, TabIndex{t}};
      }
    }
  }
  return std::nullopt;
}

template <class Tab>
std::optional<TabPath> find_tab(const DockLayout<Tab>& layout, const Tab& tab) {
  return find_tab_if(layout, [&](const Tab& candidate) { return candidate == tab; });
}

template <class Tab>
Tab* tab_at(DockLayout<Tab>& layout, TabPath at) {
  if (!detail::valid_leaf(layout, LeafPath{at.surface, at.node})) return nullptr;
  auto& tabs = layout.surfaces[at.surface.value].tree.nodes[at.node.value].leaf.tabs;
  return at.tab.value < tabs.size() ? &tabs[at.tab.value] : nullptr;
}

template <class Tab>
std::size_t tab_count(const DockLayout<Tab>& layout) {
  std::size_t count = 0;
  for (const auto& surface : layout.surfaces) {
    if (surface.kind == Surface<Tab>::Kind::Empty) continue;
    for (const auto& node : surface.tree.nodes) {
      if (node.kind == Node<Tab>::Kind::Leaf) count += node.leaf.tabs.size();
    }
  }
  return count;
}

// The focused leaf; when the focus names no leaf, the first leaf of the main surface, then of any surface.
template <class Tab>
std::optional<LeafPath> focused_leaf(const DockLayout<Tab>& layout) {
  if (layout.focused_surface) {
    const SurfaceIndex s = *layout.focused_surface;
    if (s.value < layout.surfaces.size()) {
      const auto& focused = layout.surfaces[s.value].tree.focused_node;
      if (focused && detail::valid_leaf(layout, LeafPath{s, *focused})) return LeafPath{s, *focused};
    }
  }
  for (std::size_t s = 0; s < layout.surfaces.size(); ++s) {
    const auto& surface = layout.surfaces[s];
    if (surface.kind == Surface<Tab>::Kind::Empty) continue;
    if (surface.tree.focused_node && detail::valid_leaf(layout, LeafPath{SurfaceIndex{s}, *surface.tree.focused_node}))
      return LeafPath{SurfaceIndex{s}, *surface.tree.focused_node};
    if (auto leaf = detail::first_leaf_in(surface.tree, 0)) return LeafPath{SurfaceIndex{s}, *leaf};
  }
  return std::nullopt;
}

// Makes the tab the active one of its leaf; the focus stays where it was.
template <class Tab>
bool set_active(DockLayout<Tab>& layout, TabPath at) {
  if (!tab_at(layout, at)) return false;
  layout.surfaces[at.surface.value].tree.nodes[at.node.value].leaf.active = at.tab;
  return true;
}

// Makes the tab active and its leaf the focused one.
template <class Tab>
bool focus_tab(DockLayout<Tab>& layout, TabPath at) {
  if (!set_active(layout, at)) return false;
  layout.focused_surface = at.surface;
  layout.surfaces[at.surface.value].tree.focused_node = at.node;
  return true;
}

// Appends the tab to the focused leaf and makes it active there; a layout without any leaf gets a main
// surface with one leaf holding it.
template <class Tab>
TabPath push_tab(DockLayout<Tab>& layout, Tab tab) {
  auto leaf = focused_leaf(layout);
  if (!leaf) {
    if (layout.surfaces.empty() || layout.surfaces.front().kind != Surface<Tab>::Kind::Main) {
      layout = new_layout<Tab>({std::move(tab)});
    } else {
      Node<Tab> root;
      root.kind = Node<Tab>::Kind::Leaf;
      root.leaf.tabs.push_back(std::move(tab));
      layout.surfaces.front().tree.nodes = {std::move(root)};
    }
    const TabPath at{SurfaceIndex{0}, NodeIndex{0}, TabIndex{0}};
    focus_tab(layout, at);
    return at;
  }
  auto& tabs = layout.surfaces[leaf->surface.value].tree.nodes[leaf->node.value].leaf.tabs;
  tabs.push_back(std::move(tab));
  const TabPath at{leaf->surface, leaf->node, TabIndex{tabs.size() - 1}};
  focus_tab(layout, at);
  return at;
}

// Takes the tab out of its leaf. A leaf left empty collapses: its sibling takes the parent's place.
template <class Tab>
std::optional<Tab> remove_tab(DockLayout<Tab>& layout, TabPath at) {
  if (!tab_at(layout, at)) return std::nullopt;
  auto& leaf = layout.surfaces[at.surface.value].tree.nodes[at.node.value].leaf;
  Tab removed = std::move(leaf.tabs[at.tab.value]);
  leaf.tabs.erase(leaf.tabs.begin() + static_cast<std::ptrdiff_t>(at.tab.value));
  if (leaf.tabs.empty()) {
    detail::collapse_empty_leaf(layout, at.surface, at.node.value);
  } else if (leaf.active.value > at.tab.value || leaf.active.value >= leaf.tabs.size()) {
    // The active tab stays the same tab; a removed active tab hands over to its right neighbour (or the
    // new last one).
    leaf.active.value = leaf.active.value == 0 ? 0 : leaf.active.value - 1;
  }
  return removed;
}

// Removes every tab for which `pred` holds; returns how many went.
template <class Tab, class Pred>
std::size_t remove_tabs_if(DockLayout<Tab>& layout, Pred&& pred) {
  std::size_t count = 0;
  while (auto at = find_tab_if(layout, pred)) {
    remove_tab(layout, *at);
    ++count;
  }
  return count;
}

// Moves a tab to position `to` within its own leaf; the moved tab becomes active.
template <class Tab>
bool move_tab_in_leaf(DockLayout<Tab>& layout, TabPath from, std::size_t to) {
  if (!tab_at(layout, from)) return false;
  auto& leaf = layout.surfaces[from.surface.value].tree.nodes[from.node.value].leaf;
  if (to >= leaf.tabs.size()) return false;
  const std::size_t f = from.tab.value;
  if (f < to) {
    std::rotate(leaf.tabs.begin() + static_cast<std::ptrdiff_t>(f),
                leaf.tabs.begin() + static_cast<std::ptrdiff_t>(f) + 1,
                leaf.tabs.begin() + static_cast<std::ptrdiff_t>(to) + 1);
  } else if (f > to) {
    std::rotate(leaf.tabs.begin() + static_cast<std::ptrdiff_t>(to), leaf.tabs.begin() + static_cast<std::ptrdiff_t>(f),
                leaf.tabs.begin() + static_cast<std::ptrdiff_t>(f) + 1);
  }
  leaf.active = TabIndex{to};
  return true;
}

// Moves a tab to the end of another leaf, where it becomes active and focused. The source leaf collapses
// when it is left empty. Moving into the tab's own leaf does nothing.
template <class Tab>
bool move_tab_to_leaf(DockLayout<Tab>& layout, TabPath from, LeafPath to) {
  if (!tab_at(layout, from) || !detail::valid_leaf(layout, to)) return false;
  if (from.surface == to.surface && from.node == to.node) return false;
  auto& target = layout.surfaces[to.surface.value].tree.nodes[to.node.value].leaf;
  target.tabs.push_back(std::move(*tab_at(layout, from)));
  focus_tab(layout, TabPath{to.surface, to.node, TabIndex{target.tabs.size() - 1}});
  remove_tab(layout, from);
  return true;
}

// Splits the leaf `target` in two halves (fraction 0.5) and moves the tab `from` into the new half on
// `side`. Refused when the tab is the only one of `target` (the old half would be left empty).
template <class Tab>
bool split_leaf(DockLayout<Tab>& layout, LeafPath target, SplitSide side, TabPath from) {
  if (!tab_at(layout, from) || !detail::valid_leaf(layout, target)) return false;
  auto& tree = layout.surfaces[target.surface.value].tree;
  const std::size_t at = target.node.value;
  const bool same_leaf = from.surface == target.surface && from.node == target.node;
  if (same_leaf && tree.nodes[at].leaf.tabs.size() < 2) return false;

  const bool new_first = side == SplitSide::Left || side == SplitSide::Top;
  const std::size_t old_index = 2 * at + (new_first ? 2 : 1);
  const std::size_t new_index = 2 * at + (new_first ? 1 : 2);
  if (tree.nodes.size() < 2 * at + 3) tree.nodes.resize(2 * at + 3);

  Node<Tab> fresh;
  fresh.kind = Node<Tab>::Kind::Leaf;
  // Moved, so tabs that own channels can be split off too; the emptied original is removed below.
  fresh.leaf.tabs.push_back(std::move(*tab_at(layout, from)));
  Node<Tab> split;
  split.kind =
      side == SplitSide::Left || side == SplitSide::Right ? Node<Tab>::Kind::Vertical : Node<Tab>::Kind::Horizontal;
  split.split.rect = tree.nodes[at].leaf.rect;
  split.split.fraction = 0.5f;
  tree.nodes[old_index] = std::move(tree.nodes[at]);
  tree.nodes[new_index] = std::move(fresh);
  tree.nodes[at] = std::move(split);

  TabPath source = from;
  if (same_leaf) source.node = NodeIndex{old_index};
  focus_tab(layout, TabPath{target.surface, NodeIndex{new_index}, TabIndex{0}});
  remove_tab(layout, source);
  return true;
}

// Sets a split's fraction (the first half's share), kept within [kMinSplitFraction, kMaxSplitFraction].
template <class Tab>
bool set_split_fraction(DockLayout<Tab>& layout, SurfaceIndex surface, NodeIndex node, float fraction) {
  if (surface.value >= layout.surfaces.size()) return false;
  auto& nodes = layout.surfaces[surface.value].tree.nodes;
  if (node.value >= nodes.size()) return false;
  auto& target = nodes[node.value];
  if (target.kind != Node<Tab>::Kind::Vertical && target.kind != Node<Tab>::Kind::Horizontal) return false;
  if (!(fraction == fraction)) return false;  // NaN
  target.split.fraction = std::clamp(fraction, kMinSplitFraction, kMaxSplitFraction);
  return true;
}

// Whether every node but a root hangs under a split, so no tab sits where nothing draws it.
template <class Tab>
bool is_connected(const DockLayout<Tab>& layout) {
  for (const auto& surface : layout.surfaces) {
    const auto& nodes = surface.tree.nodes;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
      if (nodes[i].kind == Node<Tab>::Kind::Empty) continue;
      const auto parent = nodes[detail::parent_of(i)].kind;
      if (parent != Node<Tab>::Kind::Vertical && parent != Node<Tab>::Kind::Horizontal) return false;
    }
  }
  return true;
}

// Replaces a layout that is not consistent, has unreachable nodes or holds no tab with `fallback`; true
// when it did.
template <class Tab>
bool repair(DockLayout<Tab>& layout, const DockLayout<Tab>& fallback) {
  if (is_consistent(layout) && is_connected(layout) && tab_count(layout) > 0) return false;
  layout = fallback;
  return true;
}

}  // namespace quillhaven::state::dock
