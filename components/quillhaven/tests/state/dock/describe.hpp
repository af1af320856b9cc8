#pragma once
// A short text of a dock's main tree, for comparing layouts in tests: a leaf is "[1 2* 3]" (the star on
// the active tab, an "f" after the focused leaf), a split "V50(left|right)" or "H50(top|bottom)" with
// its fraction in percent.

#include "quillhaven/state/dock/layout.hpp"

#include <cmath>
#include <sstream>
#include <string>

namespace qh_test {

template <class Tab, class Name>
std::string describe_node(const quillhaven::state::dock::DockLayout<Tab>& layout, std::size_t i, Name name) {
  using Kind = typename quillhaven::state::dock::Node<Tab>::Kind;
  const auto& tree = layout.surfaces.front().tree;
  if (i >= tree.nodes.size()) return "?";
  const auto& node = tree.nodes[i];
  std::ostringstream out;
  switch (node.kind) {
    case Kind::Empty: return "-";
    case Kind::Leaf: {
      out << '[';
      for (std::size_t t = 0; t < node.leaf.tabs.size(); ++t) {
        out << (t ? " " : "") << name(node.leaf.tabs[t]) << (node.leaf.active.value == t ? "*" : "");
      }
      out << ']';
      if (tree.focused_node && tree.focused_node->value == i) out << 'f';
      return out.str();
    }
    default:
      out << (node.kind == Kind::Vertical ? 'V' : 'H') << std::lround(node.split.fraction * 100) << '('
          << describe_node(layout, 2 * i + 1, name) << '|' << describe_node(layout, 2 * i + 2, name) << ')';
      return out.str();
  }
}

template <class Tab, class Name>
std::string describe(const quillhaven::state::dock::DockLayout<Tab>& layout, Name name) {
  if (layout.surfaces.empty() || layout.surfaces.front().tree.nodes.empty()) return "";
  return describe_node(layout, 0, name);
}

inline std::string describe(const quillhaven::state::dock::DockLayout<int>& layout) {
  return describe(layout, [](int tab) { return std::to_string(tab); });
}

}  // namespace qh_test
