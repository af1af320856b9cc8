#pragma once
// The dock layer's serialisable layout: surfaces (the main area and floating windows), each a tree of
// split and leaf nodes, each leaf a group of tabs. Nothing here checks that indices fit their lists:
// a layout read from outside must pass `is_consistent` before it is used.

#include <cstdint>
#include <optional>
#include <vector>

namespace quillhaven::state::dock {

struct Pos2 {
  float x = 0;
  float y = 0;
  bool operator==(const Pos2&) const = default;
};

struct Vec2 {
  float x = 0;
  float y = 0;
  bool operator==(const Vec2&) const = default;
};

struct Rect {
  Pos2 min;
  Pos2 max;
  bool operator==(const Rect&) const = default;
};

struct SurfaceIndex {
  std::uint64_t value = 0;
  bool operator==(const SurfaceIndex&) const = default;
};
struct NodeIndex {
  std::uint64_t value = 0;
  bool operator==(const NodeIndex&) const = default;
};
struct TabIndex {
  std::uint64_t value = 0;
  bool operator==(const TabIndex&) const = default;
};

template <class Tab>
struct Leaf {
  Rect rect;
  Rect viewport;
  std::vector<Tab> tabs;
  TabIndex active;
  float scroll = 0;
  bool collapsed = false;
  bool operator==(const Leaf&) const = default;
};

struct Split {
  Rect rect;
  float fraction = 0.5f;
  bool fully_collapsed = false;
  std::int32_t collapsed_leaf_count = 0;
  bool operator==(const Split&) const = default;
};

// Node i's children sit at 2i+1 and 2i+2.
template <class Tab>
struct Node {
  enum class Kind { Empty, Leaf, Vertical, Horizontal };
  Kind kind = Kind::Empty;
  dock::Leaf<Tab> leaf;  // Kind::Leaf
  dock::Split split;     // Kind::Vertical, Kind::Horizontal
  bool operator==(const Node&) const = default;
};

template <class Tab>
struct Tree {
  std::vector<Node<Tab>> nodes;
  std::optional<NodeIndex> focused_node;
  bool collapsed = false;
  std::int32_t collapsed_leaf_count = 0;
  bool operator==(const Tree&) const = default;
};

struct WindowState {
  std::optional<Rect> screen_rect;
  bool dragged = false;
  std::optional<Pos2> next_position;
  std::optional<Vec2> next_size;
  std::optional<float> expanded_height;
  bool is_new = true;
  bool minimized = false;
  bool operator==(const WindowState&) const = default;
};

template <class Tab>
struct Surface {
  enum class Kind { Empty, Main, Window };
  Kind kind = Kind::Empty;
  Tree<Tab> tree;      // Main, Window
  WindowState window;  // Window
  bool operator==(const Surface&) const = default;
};

template <class Tab>
struct DockLayout {
  std::vector<Surface<Tab>> surfaces;  // surfaces[0] is the main area
  std::optional<SurfaceIndex> focused_surface;
  bool operator==(const DockLayout&) const = default;
};

// One main surface holding one leaf with `tabs`, the first active.
template <class Tab>
DockLayout<Tab> new_layout(std::vector<Tab> tabs) {
  Node<Tab> root;
  root.kind = Node<Tab>::Kind::Leaf;
  root.leaf.tabs = std::move(tabs);
  Surface<Tab> main;
  main.kind = Surface<Tab>::Kind::Main;
  main.tree.nodes.push_back(std::move(root));
  DockLayout<Tab> layout;
  layout.surfaces.push_back(std::move(main));
  return layout;
}

// Whether every index points into its list and the first surface is the main one.
template <class Tab>
bool is_consistent(const DockLayout<Tab>& layout) {
  if (layout.surfaces.empty() || layout.surfaces.front().kind != Surface<Tab>::Kind::Main) return false;
  if (layout.focused_surface && layout.focused_surface->value >= layout.surfaces.size()) return false;
  for (const auto& surface : layout.surfaces) {
    const auto& nodes = surface.tree.nodes;
    if (surface.tree.focused_node && surface.tree.focused_node->value >= nodes.size()) return false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const auto& node = nodes[i];
      if (node.kind == Node<Tab>::Kind::Leaf) {
        if (node.leaf.tabs.empty() || node.leaf.active.value >= node.leaf.tabs.size()) return false;
      } else if (node.kind != Node<Tab>::Kind::Empty) {
        const std::size_t left = 2 * i + 1;
        if (left + 1 >= nodes.size() || nodes[left].kind == Node<Tab>::Kind::Empty ||
            nodes[left + 1].kind == Node<Tab>::Kind::Empty) {
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace quillhaven::state::dock
