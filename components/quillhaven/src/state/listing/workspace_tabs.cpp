/*
 * Finds which tab of the dock the user is on and puts replays into tabs. The look-up starts at the
 * focused surface, then its focused node, then that leaf's active tab, and drops to a scan of the
 * surfaces when a link in that chain is missing or out of range. Readers of the current replay or
 * listing key go through this one look-up, and so does opening in place, so they agree on which
 * tab counts as focused. New tabs take their number from a counter owned by the caller.
 */
#include "quillhaven/state/listing/workspace_tabs.hpp"

#include "quillhaven/state/dock/ops.hpp"

namespace quillhaven::state::listing {

namespace {

using Node = dock::Node<WorkspaceTab>;
using Surface = dock::Surface<WorkspaceTab>;

// Tree order: a node before its children, the first child's subtree before the second's.
const WorkspaceTab* first_tab_in(const dock::Tree<WorkspaceTab>& tree, std::size_t index) {
  // The tree is a binary heap laid out in an array: node i has its children at 2i+1 and 2i+2, so
  // node 1 leads to 3 and 4. A child index past the end means there is no child, and this is also
  // what ends the recursion.
  if (index >= tree.nodes.size()) return nullptr;
  const Node& node = tree.nodes[index];
  if (node.kind == Node::Kind::Leaf) return node.leaf.tabs.empty() ? nullptr : &node.leaf.tabs.front();
  if (node.kind == Node::Kind::Empty) return nullptr;
  if (const auto* tab = first_tab_in(tree, 2 * index + 1)) return tab;
  return first_tab_in(tree, 2 * index + 2);
}

}  // namespace

const WorkspaceTab* focused_tab(const WorkspaceDock& dock) {
  // The stored focus is only a set of indices, which may no longer fit the dock, so each one is
  // checked against its container before use. A failed check falls through to the scan below
  // instead of returning null.
  if (dock.focused_surface && dock.focused_surface->value < dock.surfaces.size()) {
    const Surface& surface = dock.surfaces[dock.focused_surface->value];
    const auto& tree = surface.tree;
    if (surface.kind != Surface::Kind::Empty && tree.focused_node && tree.focused_node->value < tree.nodes.size()) {
      const Node& node = tree.nodes[tree.focused_node->value];
      if (node.kind == Node::Kind::Leaf && node.leaf.active.value < node.leaf.tabs.size()) {
        return &node.leaf.tabs[node.leaf.active.value];
      }
    }
  }
  // With no usable focus, the first tab in surface order stands in for it. The leaf's front tab is
  // taken here, not its active one.
  for (const Surface& surface : dock.surfaces) {
    if (surface.kind == Surface::Kind::Empty) continue;
    if (const auto* tab = first_tab_in(surface.tree, 0)) return tab;
  }
  return nullptr;
}

std::shared_ptr<quillhaven::task::replay_parser::Replay> focused_workspace_tab(const WorkspaceDock& dock) {
  const auto* tab = focused_tab(dock);
  return tab ? tab->replay : nullptr;
}

// An empty result has two meanings: there is no tab at all, or the tab was opened without a
// listing key.
std::optional<ReplayKey> focused_tab_listing_key(const WorkspaceDock& dock) {
  const auto* tab = focused_tab(dock);
  return tab ? tab->listing_key : std::nullopt;
}

void open_replay_tab(WorkspaceDock& dock, std::uint64_t& next_tab_number,
                     std::shared_ptr<quillhaven::task::replay_parser::Replay> replay,
                     std::optional<ReplayKey> listing_key) {
  // The counter advances for each tab pushed, so numbers are not reused while the caller keeps the
  // same counter. Replacing the replay inside an existing tab leaves both the counter and the
  // tab's number alone.
  const std::uint64_t number = next_tab_number++;
  dock::push_tab(dock, WorkspaceTab{std::move(listing_key), std::move(replay), number});
}

void open_replay_tab(WorkspaceDock& dock, std::uint64_t& next_tab_number,
                     std::shared_ptr<quillhaven::task::replay_parser::Replay> replay) {
  open_replay_tab(dock, next_tab_number, std::move(replay), std::nullopt);
}

void open_in_focused_tab(WorkspaceDock& dock, std::uint64_t& next_tab_number,
                         std::shared_ptr<quillhaven::task::replay_parser::Replay> replay,
                         std::optional<ReplayKey> listing_key) {
  // The dock is ours to change; the look-up only hands its tabs out read-only.
  if (auto* tab = const_cast<WorkspaceTab*>(focused_tab(dock))) {
    // Replay and key are replaced together, since a key left from the former replay would point
    // the listing at the wrong row. An empty listing_key therefore clears the old one.
    tab->replay = std::move(replay);
    tab->listing_key = std::move(listing_key);
    return;
  }
  open_replay_tab(dock, next_tab_number, std::move(replay), std::move(listing_key));
}

}  // namespace quillhaven::state::listing
