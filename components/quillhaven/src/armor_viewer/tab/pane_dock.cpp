/*
 * Shows the armor panes as dock tabs and carries out what they asked for. While draw_pane_dock
 * draws the tabs through PaneTabs, the pane callback can write requests into an ArmorPaneViewer
 * record, and coordinate_panes works through that record in a fixed order: cameras, active pane,
 * option sync, splits, defaults, then model and camo work. A pane lives in viewer.panes and is
 * shown by a dock tab holding its id, so opening one has to touch both. Functions that need the
 * pane and its ship at once take the ship out of the pane first.
 */
#include "quillhaven/armor_viewer/tab/pane_dock.hpp"

#include "quillhaven/app/dock/widget_impl.hpp"
#include "quillhaven/armor_common/ship_loading/camo.hpp"
#include "quillhaven/armor_viewer/tab/pane_actions.hpp"
#include "quillhaven/state/dock/ops.hpp"

#include <imgui.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace quillhaven::armor_viewer::tab {

namespace av = armor_common::ship_loading;

namespace {

// An empty map answers false, although all_of alone would say true: with nothing listed there is
// nothing shown.
bool all_shown(const auto& map) {
  return !map.empty() && std::ranges::all_of(map, [](const auto& entry) { return entry.second; });
}

// Runs `body` with the pane's loaded ship taken out and puts it back; nothing without one.
template <class Body>
void with_ship_taken_out(ArmorPane& pane, Body&& body) {
  // While body runs, pane.loaded is empty, so body has to use the ship it is given. Anything it
  // stores in pane.loaded is overwritten by the final move.
  if (!pane.loaded) return;
  armor_common::armor_viewer_state::LoadedArmorShip ship = std::move(*pane.loaded);
  pane.loaded.reset();
  body(ship);
  pane.loaded = std::move(ship);
}

// Equal maps that were copied from one another iterate in the same order, so a walk in step answers most
// frames without hashing; any other order falls back to looking each entry up.
template <class Map>
bool maps_equal(const Map& a, const Map& b) {
  // The size test has to come first, because std::equal with three iterators reads as many entries
  // from b as a holds.
  if (a.size() != b.size()) return false;
  if (std::equal(a.begin(), a.end(), b.begin())) return true;
  return a == b;
}

// The synchronised options of two panes compared in place, floats exactly (a NaN never matches).
bool same_synced_options(const ArmorPane& a, const ArmorPane& b) {
  // Has to cover the same fields as SyncedDisplayOptions. A field copied but not compared would
  // leave a differing pane unsynced; one compared but not copied would make the panes differ on
  // every frame and rebuild overlays each time. The cheap scalars stand before the maps, so a
  // difference there skips the map walks.
  return a.weapon_group == b.weapon_group && a.waterline_opacity == b.waterline_opacity &&
         a.camera_fov == b.camera_fov && a.camera_height == b.camera_height &&
         a.perspective_camera.fov_deg == b.perspective_camera.fov_deg && a.show_ship_center == b.show_ship_center &&
         a.show_waterline == b.show_waterline && a.show_camera_rings == b.show_camera_rings &&
         a.show_zoom_path == b.show_zoom_path && a.zoom_path_regular_fov == b.zoom_path_regular_fov &&
         a.zoom_path_max_fov == b.zoom_path_max_fov && a.camera_perspective == b.camera_perspective &&
         a.perspective_camera.projection == b.perspective_camera.projection &&
         maps_equal(a.group_visibility, b.group_visibility) &&
         maps_equal(a.hull_part_visibility, b.hull_part_visibility);
}

// Resolves each tab's id through the viewer on every call instead of holding pane pointers. An id
// without a pane gets an empty title and an empty body. The members are references, so an instance
// must not outlive the arguments it was built from.
class PaneTabs final : public app::dock::TabViewer<PaneId> {
 public:
  PaneTabs(ArmorViewerState& viewer, ArmorPaneViewer& record,
           const std::function<void(ArmorPane&, ArmorPaneViewer&)>& pane_view)
      : viewer_(viewer), record_(record), pane_view_(pane_view) {}

  std::string title(PaneId& id) override {
    const ArmorPane* pane = viewer_.pane(id);
    return pane ? armor_pane_title(*pane) : std::string();
  }
  std::uint64_t id(const PaneId& id) override { return id; }
  void ui(PaneId& id) override {
    ArmorPane* pane = viewer_.pane(id);
    if (pane == nullptr) return;
    // Scopes the widget ids by pane, so that two panes drawing the same controls do not clash.
    ImGui::PushID(static_cast<int>(id & 0x7FFFFFFF));
    // Without a callback the tab falls back to plain content: the ship's name, the loading screen,
    // or the prompt to select a ship.
    if (pane_view_) {
      pane_view_(*pane, record_);
    } else if (pane->loaded) {
      const std::string& name = pane->loaded->name;
      ImGui::TextUnformatted(name.data(), name.data() + name.size());
    } else if (pane->loading) {
      pane_loading_screen();
    } else {
      pane_select_ship_screen();
    }
    ImGui::PopID();
  }

 private:
  ArmorViewerState& viewer_;
  ArmorPaneViewer& record_;
  const std::function<void(ArmorPane&, ArmorPaneViewer&)>& pane_view_;
};

}  // namespace

// Carries the active pane's camera and visibility maps along with the ship, so open_compare_split
// can start the new pane from the same view.
CompareSplitRequest compare_split_request(const ArmorPane& active, std::string ship_key, std::string display_name) {
  return {std::move(ship_key), std::move(display_name), active.viewport.camera, active.group_visibility,
          active.hull_part_visibility};
}

SyncedDisplayOptions SyncedDisplayOptions::from_pane(const ArmorPane& pane) {
  SyncedDisplayOptions out;
  out.group_visibility = pane.group_visibility;
  out.hull_part_visibility = pane.hull_part_visibility;
  out.weapon_group = pane.weapon_group;
  out.waterline_opacity = pane.waterline_opacity;
  out.camera_fov = pane.camera_fov;
  out.camera_height = pane.camera_height;
  out.fov_deg = pane.perspective_camera.fov_deg;
  out.show_ship_center = pane.show_ship_center;
  out.show_waterline = pane.show_waterline;
  out.show_camera_rings = pane.show_camera_rings;
  out.show_zoom_path = pane.show_zoom_path;
  out.zoom_path_regular_fov = pane.zoom_path_regular_fov;
  out.zoom_path_max_fov = pane.zoom_path_max_fov;
  out.camera_perspective = pane.camera_perspective;
  out.projection = pane.perspective_camera.projection;
  return out;
}

// Leaves out camera_perspective on purpose of order: set_camera_perspective must still see the
// pane's old mode, otherwise it would return early and skip saving or restoring the orbit camera.
void SyncedDisplayOptions::copy_into(ArmorPane& pane) const {
  pane.group_visibility = group_visibility;
  pane.hull_part_visibility = hull_part_visibility;
  pane.weapon_group = weapon_group;
  pane.waterline_opacity = waterline_opacity;
  pane.camera_fov = camera_fov;
  pane.camera_height = camera_height;
  pane.perspective_camera.fov_deg = fov_deg;
  pane.show_ship_center = show_ship_center;
  pane.show_waterline = show_waterline;
  pane.show_camera_rings = show_camera_rings;
  pane.show_zoom_path = show_zoom_path;
  pane.zoom_path_regular_fov = zoom_path_regular_fov;
  pane.zoom_path_max_fov = zoom_path_max_fov;
  pane.perspective_camera.projection = projection;
}

void set_camera_perspective(ArmorPane& pane, bool on) {
  // Besides saving work, this keeps a repeated switch on from overwriting the saved orbit camera
  // with a later one.
  if (on == pane.camera_perspective) return;
  if (on) {
    pane.saved_orbit_camera = pane.viewport.camera;
    armor_common::armor_viewer_state::PerspectiveCamera& game = pane.perspective_camera;
    game.yaw = pane.viewport.camera.yaw;
    // The orbit camera may look from angles this mode does not accept, so the pitch is limited:
    // -0.2 becomes 0.03 and 1.5 becomes 1.4, while the yaw carries over as it is.
    game.pitch = std::clamp(pane.viewport.camera.pitch, 0.03F, 1.4F);
    game.zoom = std::clamp(game.zoom, 0.0F, 1.0F);
    game.fov_deg = std::clamp(game.fov_deg, 30.0F, 120.0F);
  } else {
    // Aim markers go with the mode. Their meshes are removed before the list is cleared, because
    // the list holds the ids needed to find them.
    for (const auto id : pane.aim_marker_meshes) viewport_3d::remove_viewport_mesh(pane.viewport, id);
    pane.aim_marker_meshes.clear();
    // With nothing saved, the viewport keeps its present camera. The reset lets the next switch
    // start from a fresh save.
    if (pane.saved_orbit_camera) {
      pane.viewport.camera = *pane.saved_orbit_camera;
      pane.saved_orbit_camera.reset();
    }
  }
  pane.camera_perspective = on;
  pane.viewport.needs_redraw = true;
}

// Starts from the stored record, so fields a pane has no say in, such as the legend's, pass
// through unchanged.
state::armor_viewer::ArmorViewerDefaults pane_defaults_record(const ArmorPane& pane,
                                                              const state::armor_viewer::ArmorViewerDefaults& stored) {
  state::armor_viewer::ArmorViewerDefaults out = stored;
  out.lighting = pane.lighting;
  out.armor_opacity = pane.armor_opacity;
  out.waterline_opacity = pane.waterline_opacity;
  out.show_plate_edges = pane.show_plate_edges;
  out.show_waterline = pane.show_waterline;
  out.show_zero_mm = pane.show_zero_mm;
  out.hull_opaque = pane.hull_opaque;
  out.show_splash_boxes = pane.show_splash_boxes;
  out.hull_all_visible = all_shown(pane.hull_part_visibility);
  // The two tests treat empty maps differently: no groups gives false, while no plate entries
  // leaves the answer to the groups. One hidden plate is enough to make it false.
  out.armor_all_visible = all_shown(pane.group_visibility) &&
                          std::ranges::all_of(pane.plate_visibility, [](const auto& entry) { return entry.second; });
  return out;
}

// Splits the focused node, or the root when no usable node has the focus, and puts the pane in the
// right half. Nodes sit in an array as a binary tree, with the children of i at 2i+1 and 2i+2. For
// a single leaf at 0, the old leaf moves to 1, the new one goes to 2, and 0 becomes the split.
void split_off_pane(state::dock::DockLayout<PaneId>& layout, PaneId pane) {
  using Node = state::dock::Node<PaneId>;
  if (layout.surfaces.empty()) layout = state::dock::new_layout<PaneId>({});
  auto& tree = layout.surfaces.front().tree;
  auto& nodes = tree.nodes;
  std::size_t at = 0;
  if (tree.focused_node && tree.focused_node->value < nodes.size() &&
      nodes[tree.focused_node->value].kind != Node::Kind::Empty) {
    at = tree.focused_node->value;
  }
  Node fresh;
  fresh.kind = Node::Kind::Leaf;
  fresh.leaf.tabs.push_back(pane);
  // A focused node was accepted only if not empty, so an empty node here means an empty root. The
  // new leaf then becomes the whole tree.
  if (nodes.empty() || nodes[at].kind == Node::Kind::Empty) {
    nodes.assign(1, std::move(fresh));
    return;
  }
  // The subtree under `at` moves one level down, into the left child.
  const std::size_t left = 2 * at + 1;
  // All nodes are lifted out before any is put back, since old and new positions overlap:
  // splitting node 1 sends it to 3, where its own left child may still sit.
  std::vector<std::pair<std::size_t, Node>> moved;
  for (std::size_t i = at; i < nodes.size(); ++i) {
    if (nodes[i].kind != Node::Kind::Empty && state::dock::detail::in_subtree(i, at))
      moved.emplace_back(state::dock::detail::relocate(i, at, left), std::move(nodes[i]));
  }
  for (std::size_t i = at; i < nodes.size(); ++i) {
    if (state::dock::detail::in_subtree(i, at)) nodes[i] = Node{};
  }
  // The array must reach left + 1 for the new leaf and also the deepest moved node, whichever is
  // further.
  std::size_t needed = left + 2;
  for (const auto& entry : moved) needed = std::max(needed, entry.first + 1);
  if (nodes.size() < needed) nodes.resize(needed);
  state::dock::Rect rect;
  for (auto& [index, node] : moved) {
    // The node that lands in left is the one that stood at the split point, so its rectangle is
    // the area the new split takes over.
    if (index == left) rect = node.kind == Node::Kind::Leaf ? node.leaf.rect : node.split.rect;
    nodes[index] = std::move(node);
  }
  nodes[left + 1] = std::move(fresh);
  Node split;
  split.kind = Node::Kind::Vertical;
  split.split.fraction = 0.5F;
  split.split.rect = rect;
  nodes[at] = std::move(split);
  // Focus follows the node that had it to its new index, so the new pane opens without taking the
  // focus.
  if (tree.focused_node && state::dock::detail::in_subtree(tree.focused_node->value, at))
    tree.focused_node = state::dock::NodeIndex{state::dock::detail::relocate(tree.focused_node->value, at, left)};
}

void show_analysis_sub_tab(state::dock::DockLayout<AnalysisTab>& layout, AnalysisTab tab) {
  // A tab that is absent from the layout is left absent; nothing gets added.
  if (const auto at = state::dock::find_tab(layout, tab)) state::dock::set_active(layout, *at);
}

void mirror_pane_cameras(ArmorViewerState& viewer, std::optional<PaneId> moved) {
  if (!moved) return;
  const ArmorPane* mover = viewer.pane(*moved);
  if (mover == nullptr) return;
  const viewport_3d::OrbitCamera camera = mover->viewport.camera;
  for (const PaneId id : viewer.pane_ids()) {
    if (id == *moved) continue;
    if (ArmorPane* other = viewer.pane(id)) {
      other->viewport.camera = camera;
      other->viewport.needs_redraw = true;
    }
  }
}

// Spreads the active pane's options to the others. Panes that already match are skipped, so their
// overlay lines are rebuilt only after a real difference.
void sync_display_options(ArmorViewerState& viewer, PaneScene& scene) {
  const ArmorPane* active = viewer.pane(viewer.active_pane);
  if (active == nullptr) return;
  // Taken once the first pane differs, so the frames where all agree copy nothing.
  std::optional<SyncedDisplayOptions> snapshot;
  for (const PaneId id : viewer.pane_ids()) {
    if (id == viewer.active_pane) continue;
    ArmorPane* pane = viewer.pane(id);
    if (pane == nullptr || same_synced_options(*pane, *active)) continue;
    if (!snapshot) snapshot = SyncedDisplayOptions::from_pane(*active);
    snapshot->copy_into(*pane);
    // Has to follow copy_into, which has already set the field of view that the switch then
    // clamps.
    set_camera_perspective(*pane, snapshot->camera_perspective);
    with_ship_taken_out(*pane, [&](const armor_common::armor_viewer_state::LoadedArmorShip& ship) {
      scene.build_overlay_lines(*pane, ship);
    });
  }
}

PaneId open_compare_split(ArmorViewerState& viewer, const CompareSplitRequest& request,
                          const state::armor_viewer::ArmorViewerDefaults& defaults, const SharedShipAssets& assets) {
  const PaneId id = viewer.next_pane_id++;
  ArmorPane pane = ArmorPane::create(id, defaults);
  pane.viewport.camera = request.camera;
  pane.group_visibility = request.group_visibility;
  pane.hull_part_visibility = request.hull_part_visibility;
  // The pane is moved into the map before loading starts, so load_ship works on the stored object
  // and not on the local that is about to vanish.
  ArmorPane& placed = viewer.panes.insert_or_assign(id, std::move(pane)).first->second;
  av::load_ship(placed, request.ship_key, request.display_name, assets, placed.hull_lod);
  split_off_pane(viewer.dock, id);
  return id;
}

void save_display_defaults(const StoredDefaults& stored, const state::armor_viewer::ArmorViewerDefaults& request) {
  if (!stored.read || !stored.write) return;
  const state::armor_viewer::ArmorViewerDefaults current = stored.read();
  state::armor_viewer::ArmorViewerDefaults next = request;
  // The request comes from a pane, which knows nothing of the legend, so these three values are
  // taken from the store as it is now.
  next.legend_pos = current.legend_pos;
  next.show_legend = current.show_legend;
  next.legend_collapsed = current.legend_collapsed;
  stored.write(next);
}

// Keeps the stored defaults in step with the active pane once it has a ship. Comparing first means
// that a frame without changes writes nothing.
void defaults_follow_active_pane(ArmorViewerState& viewer, const StoredDefaults& stored) {
  const ArmorPane* active = viewer.pane(viewer.active_pane);
  if (active == nullptr || !active->loaded || !stored.read || !stored.write) return;
  const state::armor_viewer::ArmorViewerDefaults current = stored.read();
  const state::armor_viewer::ArmorViewerDefaults next = pane_defaults_record(*active, current);
  if (!(next == current)) stored.write(next);
}

void apply_camo_change(ArmorPane& pane, PaneScene& scene) {
  with_ship_taken_out(pane, [&](armor_common::armor_viewer_state::LoadedArmorShip& ship) {
    // A decode still pending belongs to the earlier choice, so it is dropped before the new one is
    // handled.
    pane.pending_camo_decode.reset();
    bool upload = true;
    if (pane.selected_camo) {
      // The worker's answer decides whether the hull is rebuilt now; on false the present meshes
      // stay. Clearing the selection drops the composite and rebuilds at once.
      upload = av::ensure_camo_worker(pane, ship);
    } else {
      ship.camo_composite.reset();
    }
    if (upload) scene.rebuild_hull_meshes(pane, ship);
  });
}

void coordinate_panes(ArmorViewerState& viewer, ArmorPaneViewer& record, PaneCoordination& with) {
  if (viewer.mirror_cameras) mirror_pane_cameras(viewer, record.camera_moved);
  // Comes before the option sync, so that a click makes the clicked pane the source of the options
  // and not one of their targets.
  if (record.clicked_pane) viewer.active_pane = *record.clicked_pane;
  if (viewer.sync_options) sync_display_options(viewer, with.scene);
  if (with.compare_split) {
    open_compare_split(viewer, *with.compare_split, with.frame_defaults, with.assets);
    // Cleared after use so that one request opens one pane, even if the same coordination object
    // is passed again.
    with.compare_split.reset();
  }
  if (record.save_defaults) save_display_defaults(with.stored, *record.save_defaults);
  defaults_follow_active_pane(viewer, with.stored);
  if (record.export_request && with.export_request) with.export_request(*record.export_request);
  if (record.toggle_analysis) {
    viewer.analysis_open = !viewer.analysis_open;
    if (viewer.analysis_open) show_analysis_sub_tab(viewer.analysis_dock, 0);
  }
  if (record.model_update) {
    ArmorPane* pane = viewer.pane(record.model_update->pane);
    if (pane != nullptr && pane->ship_param_index) {
      // The key is copied because the same pane goes into the call as a mutable argument, and a
      // reference into it could change underneath. The upgrade branch does likewise.
      const std::string key = *pane->ship_param_index;
      av::start_model_update(*pane, with.assets, key, record.model_update->lod);
    }
  }
  if (record.upgrade_change) {
    ArmorPane* pane = viewer.pane(*record.upgrade_change);
    if (pane != nullptr && pane->ship_param_index) {
      const std::string key = *pane->ship_param_index;
      // An upgrade change can arrive before any ship is loaded; it then starts an ordinary load,
      // with an empty display name. Otherwise the loaded model is regenerated.
      if (!pane->loaded) {
        av::load_ship(*pane, key, std::string(), with.assets, pane->hull_lod);
      } else {
        av::start_model_generation(*pane, with.assets, key);
      }
    }
  }
  if (record.camo_change) {
    if (ArmorPane* pane = viewer.pane(*record.camo_change)) apply_camo_change(*pane, with.scene);
  }
  // Runs after the toggle, so a request for a certain tab leaves the analysis open even if the
  // toggle has just closed it.
  if (record.open_analysis_tab) {
    viewer.analysis_open = true;
    show_analysis_sub_tab(viewer.analysis_dock, *record.open_analysis_tab);
  }
}

void draw_pane_dock(ArmorViewerState& viewer, ArmorPaneViewer& record,
                    const std::function<void(ArmorPane&, ArmorPaneViewer&)>& pane_view) {
  PaneTabs tabs(viewer, record, pane_view);
  app::dock::DockOptions options;
  options.id = "armor_dock";
  app::dock::show_dock(viewer.dock, tabs, options);
  // A closed tab's pane goes with it.
  const auto ids = viewer.pane_ids();
  std::erase_if(viewer.panes, [&](const auto& entry) { return std::ranges::find(ids, entry.first) == ids.end(); });
}

}  // namespace quillhaven::armor_viewer::tab
