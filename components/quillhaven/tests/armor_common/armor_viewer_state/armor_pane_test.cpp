/*
 * Checks what a new armor pane and a new viewer state hold, and how changes to plate visibility
 * are undone and redone. A snapshot is pushed before plate_visibility is changed; undo and redo
 * then swap the present state with snapshots on the pane's two stacks. The key handler chooses
 * between the two from the flags of an UndoKeys and reports whether anything was done.
 */
#include "quillhaven/armor_common/armor_viewer_state/armor_viewer_state.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using namespace quillhaven::armor_common::armor_viewer_state;
using quillhaven::state::armor_viewer::ArmorViewerDefaults;

TEST(ArmorPane, StartsFromItsDefaultsAndTheDisplayOptionsOfTheGivenOnes) {
  ArmorViewerDefaults defaults;
  defaults.show_plate_edges = false;
  defaults.show_waterline = false;
  defaults.show_zero_mm = true;
  defaults.armor_opacity = 0.25F;
  defaults.waterline_opacity = 0.75F;
  defaults.hull_opaque = true;
  defaults.hull_all_visible = true;
  defaults.armor_all_visible = false;
  defaults.show_splash_boxes = true;
  defaults.lighting.key_intensity = 0.9F;
  defaults.show_legend = false;  // the tab's, not a pane's

  const ArmorPane pane = ArmorPane::create(7, defaults);
  // The id is the one given to create; it does not come from the defaults.
  EXPECT_EQ(pane.id, 7U);
  const auto& camera = pane.viewport.camera;
  EXPECT_FLOAT_EQ(camera.distance, 5.0F);
  EXPECT_FLOAT_EQ(camera.yaw, std::numbers::pi_v<float> / 4);
  EXPECT_FLOAT_EQ(camera.pitch, 0.3F);
  EXPECT_FLOAT_EQ(camera.fov_y, std::numbers::pi_v<float> / 4);
  EXPECT_FLOAT_EQ(camera.near, 0.1F);
  EXPECT_FLOAT_EQ(camera.far, 10000.0F);
  EXPECT_TRUE(pane.viewport.needs_redraw);
  EXPECT_EQ(pane.viewport.next_mesh_id, 0U);
  EXPECT_EQ(pane.viewport.background, (std::array<double, 4>{0.12, 0.12, 0.18, 1.0}));
  EXPECT_FLOAT_EQ(pane.trajectory_range_km, 10.0F);
  EXPECT_FLOAT_EQ(pane.marker_opacity, 1.0F);
  EXPECT_EQ(pane.weapon_group, "Artillery");
  EXPECT_TRUE(pane.zoom_path_regular_fov);
  EXPECT_FALSE(pane.show_zoom_path);
  EXPECT_TRUE(pane.trajectories_world_space);
  EXPECT_FLOAT_EQ(pane.perspective_camera.pitch, 0.35F);
  EXPECT_FLOAT_EQ(pane.perspective_camera.fov_deg, 75.0F);
  EXPECT_FALSE(pane.loading);
  EXPECT_FALSE(pane.loaded);

  // The options are read back over fresh defaults, so a value set above can return only through
  // the pane.
  ArmorViewerDefaults back = pane.display_defaults(ArmorViewerDefaults{});
  // The pane does not carry this field, so it is set by hand; the comparison of the whole struct
  // then tests all the others.
  back.show_legend = false;
  EXPECT_EQ(back, defaults) << "the ten display options and the lighting come from the defaults";
}

TEST(ArmorPane, UndoKeepsFiftyStepsAndRedoIsForgottenOnAChange) {
  ArmorPane pane = ArmorPane::create(0, {});
  // The push comes before the change, so snapshot i holds i hidden plates. The 51 snapshots hold 0
  // to 50 entries, and the limit drops the one with 0.
  for (int i = 0; i < 51; ++i) {
    pane.push_undo();
    pane.plate_visibility[{"Hull", "ST", i}] = false;
  }
  ASSERT_EQ(pane.undo_stack.size(), kUndoLimit);
  // The oldest snapshot (before any change) was dropped: the first kept one already hides plate 0.
  EXPECT_EQ(pane.undo_stack.front().plate_visibility.size(), 1U);

  // Undo takes the newest snapshot, with 50 entries, and puts the present state with its 51 on the
  // redo stack.
  ASSERT_TRUE(pane.undo());
  EXPECT_EQ(pane.plate_visibility.size(), 50U);
  EXPECT_EQ(pane.redo_stack.size(), 1U);
  ASSERT_TRUE(pane.redo());
  EXPECT_EQ(pane.plate_visibility.size(), 51U);
  // The redo before this emptied the redo stack, so another undo fills it again; otherwise the
  // push would have nothing to forget.
  ASSERT_TRUE(pane.undo());
  pane.push_undo();
  EXPECT_TRUE(pane.redo_stack.empty()) << "a new change forgets what was undone";
  EXPECT_FALSE(pane.redo());

  ArmorPane fresh = ArmorPane::create(1, {});
  EXPECT_FALSE(fresh.undo());
}

TEST(ArmorPane, UndoAndRedoKeys) {
  ArmorPane pane = ArmorPane::create(0, {});
  const PlateKey plate{"Hull", "ST", 254};
  // The flags are control, shift, Z and the other redo key, in that order.
  const UndoKeys undo{true, false, true, false};
  const UndoKeys redo_r{true, false, false, true};
  const UndoKeys redo_shift_z{true, true, true, false};
  const UndoKeys plain_z{false, false, true, false};

  // The redo stack is filled by hand while the undo stack is empty, so a handler that fell back to
  // redo would use up this entry.
  pane.redo_stack.push_back({});
  EXPECT_FALSE(handle_visibility_undo_keys(undo, pane)) << "nothing to undo";
  EXPECT_EQ(pane.redo_stack.size(), 1U) << "and redo is not tried instead";
  pane.redo_stack.clear();

  pane.push_undo();
  pane.plate_visibility[plate] = false;
  EXPECT_FALSE(handle_visibility_undo_keys(plain_z, pane));
  // Nothing can be redone here. Had the handler taken the keys for an undo, the hidden plate would
  // be gone in the next check.
  EXPECT_FALSE(handle_visibility_undo_keys(redo_shift_z, pane)) << "Ctrl+Shift+Z never undoes";
  EXPECT_EQ(pane.plate_visibility.size(), 1U);

  ASSERT_TRUE(handle_visibility_undo_keys(undo, pane));
  EXPECT_TRUE(pane.plate_visibility.empty());
  for (const UndoKeys& redo : {redo_r, redo_shift_z}) {
    ASSERT_TRUE(handle_visibility_undo_keys(redo, pane));
    EXPECT_EQ(pane.plate_visibility.at(plate), false);
    // This puts the change back on the redo stack, where the next key combination of the loop
    // needs it.
    ASSERT_TRUE(handle_visibility_undo_keys(undo, pane));
  }
}

TEST(ArmorViewerState, StartsWithOnePaneAndTheAnalysisSubTabs) {
  const ArmorViewerState state = ArmorViewerState::create();
  ASSERT_EQ(state.panes.size(), 1U);
  EXPECT_EQ(state.panes.begin()->first, 0U);
  EXPECT_EQ(state.pane_ids(), std::vector<PaneId>{0});
  EXPECT_EQ(state.next_pane_id, 1U);
  EXPECT_EQ(state.active_pane, 0U);
  // Asserted first, because the next check indexes straight into the first surface and its first
  // node.
  ASSERT_TRUE(quillhaven::state::dock::is_consistent(state.analysis_dock));
  EXPECT_EQ(state.analysis_dock.surfaces[0].tree.nodes[0].leaf.tabs, (std::vector<AnalysisTab>{0, 1, 2}));
  EXPECT_TRUE(std::holds_alternative<AssetsNotStarted>(state.assets));
  EXPECT_FALSE(state.pending_ship);
  // One expectation covers four members, so a failure does not tell which of them was set.
  EXPECT_FALSE(state.mirror_cameras || state.sync_options || state.analysis_open || state.ifhe);
}

}  // namespace
