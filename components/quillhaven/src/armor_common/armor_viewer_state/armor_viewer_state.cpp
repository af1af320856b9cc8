/*
 * Holds the state behind the armor viewer: its panes, the dock layouts that place them, and an
 * undo history of group and plate visibility for each pane. The panes live in a map by id while
 * the dock stores only ids, so the two have to agree on which panes exist. Undo and redo swap
 * whole snapshots between two stacks, with the pane's own fields as the current one. A tab gets
 * its viewer state on first access.
 */
#include "quillhaven/armor_common/armor_viewer_state/armor_viewer_state.hpp"

#include "quillhaven/state/tab_state/tab_state.hpp"

namespace quillhaven::armor_common::armor_viewer_state {

ArmorPane ArmorPane::create(std::uint64_t id, const state::armor_viewer::ArmorViewerDefaults& defaults) {
  ArmorPane pane;
  pane.id = id;
  pane.apply_display_defaults(defaults);
  return pane;
}

// Mirrors display_defaults: a setting added to one must be added to the other, or it is lost on
// the way in or out.
void ArmorPane::apply_display_defaults(const state::armor_viewer::ArmorViewerDefaults& defaults) {
  lighting = defaults.lighting;
  armor_opacity = defaults.armor_opacity;
  waterline_opacity = defaults.waterline_opacity;
  show_plate_edges = defaults.show_plate_edges;
  show_waterline = defaults.show_waterline;
  show_zero_mm = defaults.show_zero_mm;
  hull_opaque = defaults.hull_opaque;
  hull_all_visible = defaults.hull_all_visible;
  armor_all_visible = defaults.armor_all_visible;
  show_splash_boxes = defaults.show_splash_boxes;
}

state::armor_viewer::ArmorViewerDefaults ArmorPane::display_defaults(
    const state::armor_viewer::ArmorViewerDefaults& base) const {
  // Starting from `base` keeps the values of fields that a pane does not hold.
  state::armor_viewer::ArmorViewerDefaults out = base;
  out.lighting = lighting;
  out.armor_opacity = armor_opacity;
  out.waterline_opacity = waterline_opacity;
  out.show_plate_edges = show_plate_edges;
  out.show_waterline = show_waterline;
  out.show_zero_mm = show_zero_mm;
  out.hull_opaque = hull_opaque;
  out.hull_all_visible = hull_all_visible;
  out.armor_all_visible = armor_all_visible;
  out.show_splash_boxes = show_splash_boxes;
  return out;
}

// The snapshot has to show the state before the change, since undo puts it back as it is.
void ArmorPane::push_undo(std::vector<VisibilitySnapshot>& undo_stack, std::vector<VisibilitySnapshot>& redo_stack,
                          VisibilitySnapshot snapshot) {
  undo_stack.push_back(std::move(snapshot));
  // Past the limit the oldest step is dropped.
  if (undo_stack.size() > kUndoLimit) undo_stack.erase(undo_stack.begin());
  // A new change starts another branch, and the undone states no longer follow from it.
  redo_stack.clear();
}

bool ArmorPane::undo() {
  if (undo_stack.empty()) return false;
  // The current state is moved out here and both fields are refilled below, so nothing may read
  // them in between.
  redo_stack.push_back({std::move(group_visibility), std::move(plate_visibility)});
  VisibilitySnapshot back = std::move(undo_stack.back());
  undo_stack.pop_back();
  group_visibility = std::move(back.group_visibility);
  plate_visibility = std::move(back.plate_visibility);
  return true;
}

bool ArmorPane::redo() {
  if (redo_stack.empty()) return false;
  // Pushed directly, because push_undo would clear the redo stack being read. No trimming is
  // needed: undo and redo only move a step across, so the total stays the same.
  undo_stack.push_back({std::move(group_visibility), std::move(plate_visibility)});
  VisibilitySnapshot forward = std::move(redo_stack.back());
  redo_stack.pop_back();
  group_visibility = std::move(forward.group_visibility);
  plate_visibility = std::move(forward.plate_visibility);
  return true;
}

bool handle_visibility_undo_keys(const UndoKeys& keys, ArmorPane& pane) {
  if (!keys.command) return false;
  if (keys.z_pressed && !keys.shift) return pane.undo();
  // Command with R, or with Shift and Z, is redo.
  if (keys.r_pressed || (keys.z_pressed && keys.shift)) return pane.redo();
  return false;
}

ArmorViewerState ArmorViewerState::create() {
  ArmorViewerState state;
  // The pane's key, its own id and the dock's first tab are all 0, so the next free id is 1.
  state.panes.emplace(0, ArmorPane::create(0, state::armor_viewer::ArmorViewerDefaults{}));
  state.dock = state::dock::new_layout<PaneId>({0});
  state.analysis_dock = state::dock::new_layout<AnalysisTab>({0, 1, 2});
  state.next_pane_id = 1;
  state.active_pane = 0;
  return state;
}

// Gives null for an unknown id. The pointer refers into the map and dies with its entry.
ArmorPane* ArmorViewerState::pane(PaneId id) {
  const auto found = panes.find(id);
  return found == panes.end() ? nullptr : &found->second;
}

// The order is that of the dock's leaves and tabs, not of the pane map.
std::vector<PaneId> ArmorViewerState::pane_ids() const {
  std::vector<PaneId> ids;
  for (const auto& surface : dock.surfaces) {
    for (const auto& node : surface.tree.nodes) {
      if (node.kind != state::dock::Node<PaneId>::Kind::Leaf) continue;
      for (const PaneId id : node.leaf.tabs) ids.push_back(id);
    }
  }
  return ids;
}

ArmorViewerState& armor_viewer_of(state::tab_state::TabState& state) {
  if (!state.armor_viewer) state.armor_viewer = std::make_shared<ArmorViewerState>(ArmorViewerState::create());
  return *state.armor_viewer;
}

}  // namespace quillhaven::armor_common::armor_viewer_state
