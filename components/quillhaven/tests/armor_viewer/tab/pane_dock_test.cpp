// What acts across the armor panes after the dock is drawn: mirrored cameras, synchronised options, the
// comparison split, the stored display defaults and the panes' requests; and the dock itself in a frame.
#include "quillhaven/armor_viewer/tab/pane_dock.hpp"

#include "quillhaven/armor_common/ship_loading/camo.hpp"
#include "quillhaven/state/dock/ops.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::tab;
using namespace quillhaven::armor_viewer;
using namespace quillhaven::state::armor_viewer;
namespace av = quillhaven::armor_common::armor_viewer_state;
using Kind = state::dock::Node<av::PaneId>::Kind;

// Counts what the coordination asks of the panes' GPU side.
class CountingScene final : public armor_common::ship_loading::PaneScene {
 public:
  void build_overlay_lines(av::ArmorPane& pane, const av::LoadedArmorShip&) override {
    // Counted through operator[], so a pane that was never rebuilt has no entry at all. That is
    // why the tests ask count(id) == 0 for such panes.
    ++rebuilt[pane.id];
    // The ship is out of the pane while its scene is built.
    EXPECT_FALSE(pane.loaded);
  }
  // Kept apart from the rebuild count, so that a test can tell a hull upload from a rebuild of the
  // overlay lines.
  void rebuild_hull_meshes(av::ArmorPane& pane, const av::LoadedArmorShip&) override { ++hulls[pane.id]; }
  void draw_overlays(av::ArmorPane&) override {}
  std::map<av::PaneId, int> rebuilt;
  std::map<av::PaneId, int> hulls;
};

// Sets the name alone. The dock test looks for that text in the tab title, and the rest of the
// ship keeps its default values.
av::LoadedArmorShip ship(std::string name) {
  av::LoadedArmorShip loaded;
  loaded.name = std::move(name);
  return loaded;
}

// A state with panes 0, 1 and 2, each with a ship, side by side in the main surface.
class Panes : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    viewer = av::ArmorViewerState::create();
    // Drops whatever create() put in, so the ids are exactly 0 to 2 and emplace cannot meet an
    // existing pane and silently do nothing.
    viewer.panes.clear();
    for (av::PaneId id = 0; id < 3; ++id) {
      auto pane = av::ArmorPane::create(id, {});
      pane.loaded = ship("Ship " + std::to_string(id));
      pane.ship_param_index = "P" + std::to_string(id);
      viewer.panes.emplace(id, std::move(pane));
    }
    viewer.dock = state::dock::new_layout<av::PaneId>({0});
    split_off_pane(viewer.dock, 1);
    split_off_pane(viewer.dock, 2);
    // Has to lie above the ids handed out by hand here: the compare split takes this value for its
    // new pane and then moves it on to 4.
    viewer.next_pane_id = 3;
    // Reads and writes the fixture's own defaults, the same record coordinate() hands over as the
    // frame's defaults, so what one call stores is what the next call starts from. Both closures
    // hold this and work only while the fixture lives.
    stored = {[this] { return defaults; },
              [this](const ArmorViewerDefaults& value) {
                defaults = value;
                ++writes;
              }};
  }

  // Dereferences without a check, so the id must exist. Where a pane may be missing, the test
  // first compares viewer.pane(id) with nullptr.
  av::ArmorPane& pane(av::PaneId id) { return *viewer.pane(id); }

  // Plays the step after one drawn frame. Requests stay in the record afterwards, so passing the
  // same record twice asks twice; the toggle test relies on that, and others take a new record to
  // avoid repeating an earlier request.
  void coordinate(ArmorPaneViewer& record, std::optional<CompareSplitRequest> split = std::nullopt) {
    PaneCoordination with{scene, nullptr, defaults, stored, std::move(split), nullptr};
    coordinate_panes(viewer, record, with);
  }

  av::ArmorViewerState viewer;
  CountingScene scene;
  ArmorViewerDefaults defaults;
  StoredDefaults stored;
  int writes = 0;
};

TEST_F(Panes, MirroringCopiesTheMovedCameraOnlyWhileItIsOn) {
  viewport_3d::OrbitCamera moved;
  moved.yaw = 1.25F;
  moved.distance = 42;
  moved.target = {1, 2, 3};
  // A snap under way has to travel too; with the angles alone, the mirrored panes would not follow
  // the rest of the animation.
  moved.snap.active = true;
  moved.snap.to_yaw = 2;
  pane(0).viewport.camera = moved;
  // Cleared so that a flag found set later can come only from coordinate().
  for (auto id : {1, 2}) pane(id).viewport.needs_redraw = false;

  ArmorPaneViewer record;
  record.camera_moved = 0;
  coordinate(record);
  EXPECT_NE(pane(1).viewport.camera.yaw, 1.25F) << "nothing is copied while mirroring is off";
  EXPECT_FALSE(pane(1).viewport.needs_redraw);

  viewer.mirror_cameras = true;
  // The same record as before: camera_moved still names pane 0, and the switch is the one thing
  // that differs from the call that copied nothing.
  coordinate(record);
  for (auto id : {1, 2}) {
    const auto& camera = pane(id).viewport.camera;
    EXPECT_EQ(camera.yaw, 1.25F);
    EXPECT_EQ(camera.distance, 42);
    EXPECT_EQ(camera.target[2], 3);
    EXPECT_TRUE(camera.snap.active) << "the animation goes with the camera";
    EXPECT_TRUE(pane(id).viewport.needs_redraw);
  }

  record.camera_moved = 9;  // a closed pane
  // Mirroring is still on and pane 0 still has yaw 1.25, so a fallback to another pane's camera
  // for the missing id 9 would show up here as a changed yaw.
  pane(1).viewport.camera.yaw = 0;
  coordinate(record);
  EXPECT_EQ(pane(1).viewport.camera.yaw, 0);
}

TEST_F(Panes, AClickedPaneBecomesActive) {
  ArmorPaneViewer record;
  record.clicked_pane = 2;
  coordinate(record);
  EXPECT_EQ(viewer.active_pane, 2U);
}

TEST_F(Panes, SyncCopiesGroupsButNotSinglePlatesAndLeavesMatchingPanesAlone) {
  // No test line sets active_pane here, so pane 0 is the source because create() leaves it active.
  viewer.sync_options = true;
  const PlateGroup belt{"Hull", "ST"};
  const PlateKey plate{"Hull", "ST", 254};
  // Present in pane 1 but not in pane 0: a copy of the whole visibility state would lose this
  // entry, and the at(plate) below would then throw.
  pane(1).plate_visibility[plate] = false;
  pane(2).group_visibility[belt] = false;  // already as the active pane will be
  pane(0).group_visibility[belt] = false;
  pane(0).show_camera_rings = true;
  // With its group already hidden, this makes pane 2 equal to pane 0 in everything the test
  // changes, which leaves pane 1 as the one pane to rebuild.
  pane(2).show_camera_rings = true;

  ArmorPaneViewer record;
  coordinate(record);
  EXPECT_FALSE(pane(1).group_visibility.at(belt));
  EXPECT_TRUE(pane(1).show_camera_rings);
  EXPECT_FALSE(pane(1).plate_visibility.at(plate)) << "single hidden plates stay per pane";
  EXPECT_EQ(scene.rebuilt[1], 1);
  EXPECT_EQ(scene.rebuilt.count(2), 0U) << "a pane that already matches is not rebuilt";
  EXPECT_TRUE(pane(1).loaded) << "the ship is put back";

  coordinate(record);
  EXPECT_EQ(scene.rebuilt[1], 1) << "nothing changed since";

  // NaN never matches, so such a pane is copied every frame rather than left behind.
  pane(0).camera_fov = std::numeric_limits<float>::quiet_NaN();
  // One rebuild from before and one for each of these two calls make 3. After the first, pane 1
  // holds NaN itself, yet NaN is unequal to NaN, so the second call finds a difference again.
  coordinate(record);
  coordinate(record);
  EXPECT_EQ(scene.rebuilt[1], 3);
  EXPECT_TRUE(std::isnan(pane(1).camera_fov));
}

TEST_F(Panes, SyncedPerspectiveKeepsEachPanesOwnOrbitCamera) {
  viewer.sync_options = true;
  // Unlike pane 0's view, so that the test can tell pane 1's saved camera from a copy of the
  // active pane's.
  pane(1).viewport.camera.yaw = 0.5F;
  pane(1).viewport.camera.distance = 77;
  // Switched on the active pane alone. Pane 1 gets it through the sync, which must save pane 1's
  // orbit camera on the way in, not just copy the flag.
  set_camera_perspective(pane(0), true);
  ArmorPaneViewer record;
  coordinate(record);
  ASSERT_TRUE(pane(1).camera_perspective);
  ASSERT_TRUE(pane(1).saved_orbit_camera);
  EXPECT_EQ(pane(1).saved_orbit_camera->distance, 77);

  pane(1).viewport.camera.distance = 5;  // what the perspective view made of it
  // Leaving must also pass through the sync: pane 1 takes back the 77 it saved on entering, in
  // place of the 5 it holds now.
  set_camera_perspective(pane(0), false);
  coordinate(record);
  EXPECT_FALSE(pane(1).camera_perspective);
  EXPECT_EQ(pane(1).viewport.camera.distance, 77) << "its own view comes back, not the active pane's";
  EXPECT_EQ(pane(1).viewport.camera.yaw, 0.5F);
}

TEST(CameraPerspective, EnteringSeedsTheGameCameraAndLeavingDropsTheAimMarker) {
  auto pane = av::ArmorPane::create(0, {});
  pane.viewport.camera.yaw = 2.0F;
  pane.viewport.camera.pitch = -0.4F;
  // Entering changes both of these: zoom goes from 3 to 1 and the field of view from 200 to 120.
  // The yaw is taken from the orbit camera, while its pitch of -0.4 gives way to 0.03.
  pane.perspective_camera.zoom = 3;
  pane.perspective_camera.fov_deg = 200;
  set_camera_perspective(pane, true);
  EXPECT_TRUE(pane.camera_perspective);
  EXPECT_EQ(pane.perspective_camera.yaw, 2.0F);
  EXPECT_EQ(pane.perspective_camera.pitch, 0.03F);
  EXPECT_EQ(pane.perspective_camera.zoom, 1.0F);
  EXPECT_EQ(pane.perspective_camera.fov_deg, 120.0F);

  // An empty mesh is enough, since the test is about bookkeeping: leaving must clear the pane's
  // list of markers and also take the mesh out of the viewport.
  const std::vector<viewport_3d::ViewportVertex> none;
  const std::vector<std::uint32_t> no_indices;
  pane.aim_marker_meshes.push_back(viewport_3d::add_overlay_mesh(pane.viewport, none, no_indices));
  // Makes a second save visible. If entering again stored the camera once more, leaving would
  // bring back yaw 0 instead of the 2.0 saved the first time.
  pane.viewport.camera.yaw = 0;
  pane.viewport.needs_redraw = false;
  set_camera_perspective(pane, true);
  EXPECT_FALSE(pane.viewport.needs_redraw) << "entering twice does nothing";
  set_camera_perspective(pane, false);
  EXPECT_TRUE(pane.aim_marker_meshes.empty());
  EXPECT_TRUE(pane.viewport.meshes.empty());
  EXPECT_EQ(pane.viewport.camera.yaw, 2.0F);
  EXPECT_FALSE(pane.saved_orbit_camera);
  EXPECT_TRUE(pane.viewport.needs_redraw);
}

// The layout as "n:kind[tabs]" per non-empty node.
std::vector<std::string> describe(const state::dock::DockLayout<av::PaneId>& layout) {
  std::vector<std::string> out;
  // Describes the first surface alone. The tree lies flat in an array where node n has its
  // children at 2n + 1 and 2n + 2, so an index tells the place: 5 and 6 hang below 2.
  const auto& nodes = layout.surfaces.front().tree.nodes;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    switch (nodes[i].kind) {
      case Kind::Empty: break;
      case Kind::Vertical: out.push_back(std::to_string(i) + ":V"); break;
      case Kind::Horizontal: out.push_back(std::to_string(i) + ":H"); break;
      case Kind::Leaf: {
        std::string tabs;
        // Ids are joined without a separator, so "[01]" means tabs 0 and 1. That reads clearly for
        // one-digit ids only.
        for (auto tab : nodes[i].leaf.tabs) tabs += std::to_string(tab);
        out.push_back(std::to_string(i) + ":[" + tabs + "]");
      }
    }
  }
  return out;
}

TEST(SplitOffPane, SplitsTheFocusedNodeOrElseTheRoot) {
  auto fresh = state::dock::new_layout<av::PaneId>({0, 1});
  // Nothing is focused, so the root is split: its leaf with both tabs moves to node 1 and the new
  // pane gets node 2.
  split_off_pane(fresh, 7);
  EXPECT_EQ(describe(fresh), (std::vector<std::string>{"0:V", "1:[01]", "2:[7]"}));
  EXPECT_EQ(fresh.surfaces[0].tree.nodes[0].split.fraction, 0.5F);
  EXPECT_TRUE(state::dock::is_consistent(fresh) && state::dock::is_connected(fresh));

  // Focus on the right leaf: only it is split, and the focus follows it down.
  fresh.surfaces[0].tree.focused_node = state::dock::NodeIndex{2};
  // Node 2 becomes the split. Its old leaf moves to 2 * 2 + 1 = 5, pane 8 goes to 6, and the left
  // side at node 1 keeps its place.
  split_off_pane(fresh, 8);
  EXPECT_EQ(describe(fresh), (std::vector<std::string>{"0:V", "1:[01]", "2:V", "5:[7]", "6:[8]"}));
  EXPECT_EQ(fresh.surfaces[0].tree.focused_node, state::dock::NodeIndex{5});

  // A focused split moves down whole.
  fresh.surfaces[0].tree.focused_node = state::dock::NodeIndex{2};
  // The whole subtree of node 2 moves to node 5, so its leaves go from 5 and 6 to 11 and 12, and
  // pane 9 takes the freed place 6.
  split_off_pane(fresh, 9);
  EXPECT_EQ(describe(fresh), (std::vector<std::string>{"0:V", "1:[01]", "2:V", "5:V", "6:[9]", "11:[7]", "12:[8]"}));
  EXPECT_TRUE(state::dock::is_consistent(fresh) && state::dock::is_connected(fresh));
}

TEST_F(Panes, ACompareSplitOpensANewPaneWithTheActivePanesViewBesideIt) {
  // Not the pane that is active by default, so a view copied from pane 0 would be noticed.
  viewer.active_pane = 1;
  pane(1).viewport.camera.yaw = 1.5F;
  pane(1).viewport.camera.distance = 12;
  pane(1).hull_part_visibility = {{"Hull", true}, {"Bow", false}};
  pane(1).group_visibility[{"Hull", "ST"}] = false;
  const auto request = compare_split_request(pane(1), "PJSD001", "Kagero");
  // Changed after the request was built and never set on pane 1, so the new pane can have it from
  // the frame's defaults alone.
  defaults.show_plate_edges = false;

  ArmorPaneViewer record;
  coordinate(record, request);
  // An ASSERT, because pane(3) below dereferences the pointer.
  ASSERT_NE(viewer.pane(3), nullptr);
  const auto& split = pane(3);
  EXPECT_EQ(viewer.next_pane_id, 4U);
  EXPECT_EQ(viewer.active_pane, 1U) << "the active pane stays";
  EXPECT_EQ(split.viewport.camera.yaw, 1.5F);
  EXPECT_EQ(split.viewport.camera.distance, 12);
  EXPECT_EQ(split.ship_param_index, "PJSD001");
  EXPECT_TRUE(split.loading);
  EXPECT_FALSE(split.hull_all_visible) << "the copied hull parts decide the new ship's hull";
  EXPECT_FALSE(split.show_plate_edges) << "the frame's defaults seed it";
  EXPECT_EQ(viewer.pane_ids().size(), 4U);
  const auto at = state::dock::find_tab(viewer.dock, av::PaneId{3});
  ASSERT_TRUE(at);
  // A leaf of its own: the new pane stands beside the others and is not added as a tab to an
  // existing leaf.
  EXPECT_EQ(viewer.dock.surfaces[0].tree.nodes[at->node.value].leaf.tabs.size(), 1U);
}

TEST_F(Panes, SavingDefaultsKeepsTheStoredLegend) {
  defaults.legend_pos = std::pair(10.0F, 100.0F);
  defaults.show_legend = false;
  defaults.legend_collapsed = true;
  // Its legend fields stay at their initial values. Storing the request as it is would therefore
  // overwrite the three legend settings above.
  ArmorViewerDefaults request;
  request.show_plate_edges = false;
  request.armor_opacity = 0.25F;
  save_display_defaults(stored, request);
  EXPECT_FALSE(defaults.show_plate_edges);
  EXPECT_EQ(defaults.armor_opacity, 0.25F);
  EXPECT_EQ(defaults.legend_pos, std::pair(10.0F, 100.0F));
  EXPECT_FALSE(defaults.show_legend);
  EXPECT_TRUE(defaults.legend_collapsed);
}

TEST_F(Panes, DefaultsFollowTheActivePaneOnlyWhenItHasAShipAndDiffers) {
  pane(0).show_waterline = false;
  // A single group entry, set to shown, is enough for armor_all_visible. The hull part map stays
  // empty, and that counts as not all visible.
  pane(0).group_visibility[{"Hull", "ST"}] = true;
  ArmorPaneViewer record;
  coordinate(record);
  EXPECT_FALSE(defaults.show_waterline);
  EXPECT_TRUE(defaults.armor_all_visible);
  EXPECT_FALSE(defaults.hull_all_visible) << "a pane without hull parts does not count as all shown";
  // Taken as a baseline, so the test asks for no further write without fixing how many the first
  // call made.
  const int after_change = writes;
  coordinate(record);
  EXPECT_EQ(writes, after_change) << "an equal record is not written again";

  // One hidden plate is enough to end armor_all_visible, although its group is still marked as
  // shown.
  pane(0).plate_visibility[{"Hull", "ST", 254}] = false;
  coordinate(record);
  EXPECT_FALSE(defaults.armor_all_visible);

  pane(0).loaded.reset();
  // Differs from the stored value on purpose: without the check for a ship, this would be written.
  pane(0).show_waterline = true;
  coordinate(record);
  EXPECT_FALSE(defaults.show_waterline) << "a pane without a ship never changes them";
}

TEST_F(Panes, AnUpgradeChangeOnALoadingPaneStartsAFreshLoad) {
  // With no ship in place there is nothing to regenerate, so the upgrade has to go into a new
  // load. The tests look at which results handle the pane holds, not at what arrives through it.
  pane(1).loaded.reset();
  pane(1).loading = true;
  pane(2).hull_lod = 2;
  ArmorPaneViewer record;
  record.upgrade_change = 1;
  coordinate(record);
  EXPECT_TRUE(pane(1).load_results) << "a load, not a regeneration";
  EXPECT_FALSE(pane(1).upgrade_results);

  record.upgrade_change = 2;
  coordinate(record);
  EXPECT_TRUE(pane(2).upgrade_results);
  EXPECT_FALSE(pane(2).load_results);
  EXPECT_TRUE(pane(2).loaded) << "a regeneration keeps the ship on show";

  // A new record, because the old one still carries its upgrade change for pane 2.
  ArmorPaneViewer lod;
  lod.model_update = ModelUpdateRequest{0, 3};
  coordinate(lod);
  EXPECT_TRUE(pane(0).lod_results);
  EXPECT_EQ(pane(0).hull_lod, 3U);
}

TEST_F(Panes, ACamouflageChangeToStockDropsTheCompositeAndUploadsTheHull) {
  pane(1).loaded->camo_composite = std::make_shared<const armor_common::ship_loading::ComposedCamo>();
  // A decode still pending belongs to the camouflage being left, so it has to be dropped together
  // with the composite.
  pane(1).pending_camo_decode = 4;
  ArmorPaneViewer record;
  record.camo_change = 1;
  coordinate(record);
  EXPECT_FALSE(pane(1).loaded->camo_composite);
  EXPECT_FALSE(pane(1).pending_camo_decode);
  EXPECT_EQ(scene.hulls[1], 1);

  pane(2).loaded.reset();
  record.camo_change = 2;
  coordinate(record);
  EXPECT_EQ(scene.hulls.count(2), 0U) << "a pane without a ship has no hull to change";
}

TEST_F(Panes, AnalysisRequestsOpenThePanelOnTheirSubTab) {
  ArmorPaneViewer open_tab;
  open_tab.open_analysis_tab = 2;
  coordinate(open_tab);
  EXPECT_TRUE(viewer.analysis_open);
  // A reference into the dock's nodes that is read again after the later calls, so it holds only
  // while coordinate() changes the leaf in place.
  const auto& leaf = viewer.analysis_dock.surfaces[0].tree.nodes[0].leaf;
  // active is a position in tabs, not a tab id, so the id has to be looked up through it.
  EXPECT_EQ(leaf.tabs[leaf.active.value], 2);

  ArmorPaneViewer toggle;
  toggle.toggle_analysis = true;
  coordinate(toggle);
  EXPECT_FALSE(viewer.analysis_open);
  coordinate(toggle);
  EXPECT_TRUE(viewer.analysis_open);
  EXPECT_EQ(leaf.tabs[leaf.active.value], 0) << "turning it on shows the first sub-tab";
}

TEST_F(Panes, TheDockDrawsEveryPaneWithTheRecordAndDropsClosedOnes) {
  qh_test::HeadlessImGui imgui{900, 500};
  std::vector<av::PaneId> drawn;
  ArmorPaneViewer record;
  const std::function<void(av::ArmorPane&, ArmorPaneViewer&)> view = [&](av::ArmorPane& p, ArmorPaneViewer& r) {
    drawn.push_back(p.id);
    // Compares addresses: the view must get the caller's record itself, since requests written to
    // a copy would be lost.
    EXPECT_EQ(&r, &record);
    r.clicked_pane = p.id;
  };
  const auto frame = [&] {
    imgui.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({900, 500});
      ImGui::Begin("dock", nullptr, ImGuiWindowFlags_NoDecoration);
      draw_pane_dock(viewer, record, view);
      ImGui::End();
    });
  };
  frame();
  // The order in which the dock visits its leaves is not part of the check.
  std::ranges::sort(drawn);
  EXPECT_EQ(drawn, (std::vector<av::PaneId>{0, 1, 2}));
  EXPECT_TRUE(qh_test::drawn_text_centre("Ship 1")) << "each tab is titled with its ship";

  pane(1).loaded.reset();
  // Stands for closing the tabs of panes 1 and 2. Pane 1 has lost its ship and pane 2 still has
  // one, and both have to go.
  viewer.dock = state::dock::new_layout<av::PaneId>({0});
  drawn.clear();
  frame();
  EXPECT_EQ(drawn, std::vector<av::PaneId>{0});
  EXPECT_EQ(viewer.panes.size(), 1U) << "the panes of closed tabs go";
}

}  // namespace
