// The analysis panel's results applied to a pane: ranges, deleted shots and plate or zone isolation
// turned into the two visibility maps, with the redraws and undo steps that go with them.
#include "quillhaven/armor_viewer/analysis/analysis_hookup.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::analysis;
using namespace quillhaven::armor_viewer;
using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::GroupVisibility;
using armor_common::armor_viewer_state::PlateVisibility;
using armor_common::armor_viewer_state::ShotTrajectory;

// Stands in for the renderer. It copies both visibility maps at the moment of the redraw, so a
// test can tell whether they were updated before drawing or only afterwards.
class CountingScene final : public armor_common::ship_loading::PaneScene {
 public:
  void build_overlay_lines(ArmorPane&, const armor_common::armor_viewer_state::LoadedArmorShip&) override {}
  void rebuild_hull_meshes(ArmorPane&, const armor_common::armor_viewer_state::LoadedArmorShip&) override {}
  void draw_overlays(ArmorPane& pane) override {
    ++redraws;
    seen_groups = pane.group_visibility;
    seen_plates = pane.plate_visibility;
  }
  int redraws = 0;
  GroupVisibility seen_groups;
  PlateVisibility seen_plates;
};

// Fills just the three fields by which a hit is matched to the plates of the loaded ship; the
// others keep their defaults.
armor_common::armor_viewer_state::PlateHit crossed(std::string zone, std::string material, float mm) {
  armor_common::armor_viewer_state::PlateHit hit;
  hit.zone = std::move(zone);
  hit.material = std::move(material);
  hit.thickness = mm;
  return hit;
}

// Hull: ST plates of 19, 25 and 32 mm, a 25 mm Deck; Citadel: a 50 mm ST and a 40 mm Deck.
ArmorPane pane_with_shots() {
  ArmorPane pane = ArmorPane::create(1, {});
  pane.loaded.emplace();
  // Thicknesses are keyed as whole tenths of a millimetre, so 190 stands for 19 mm. The keys of
  // the plate visibility map use the same unit.
  pane.loaded->zone_thicknesses = {
      {"Hull", {{"ST", {190, 250, 320}}, {"Deck", {250}}}},
      {"Citadel", {{"ST", {500}}, {"Deck", {400}}}},
  };
  ShotTrajectory into_hull;
  // The shot numbers 4 and 5 differ from the indexes 0 and 1 on purpose of lookup: deletion goes
  // by number, while isolation and range changes go by index.
  into_hull.number = 4;
  into_hull.range_km = 10;
  // 25.04 mm is 250.4 tenths and rounds to 250, so this hit has to match the 25 mm plate although
  // the two values are not equal.
  into_hull.plates = {crossed("Hull", "ST", 25.04F)};
  ShotTrajectory into_citadel;
  into_citadel.number = 5;
  into_citadel.range_km = 10;
  into_citadel.plates = {crossed("Citadel", "ST", 50), crossed("Citadel", "Deck", 40)};
  pane.trajectories = {into_hull, into_citadel};
  return pane;
}

// Passes no compared ships and empty ports, so these tests need no drawing or simulation of shots.
// The result tells whether the visibility was changed and redrawn.
bool apply(ArmorPane& pane, const AnalysisPanelOutput& output, CountingScene& scene) {
  return apply_analysis_output(pane, output, {}, scene, {});
}

TEST(PlateIsolation, OnlyTheCrossedPlatesOfTheCrossedGroupsStayShown) {
  ArmorPane pane = pane_with_shots();
  // This entry must be gone afterwards, because isolation builds both maps anew instead of adding
  // to them.
  pane.plate_visibility[{"Citadel", "Deck", 400}] = false;  // a plate hidden by hand goes too
  CountingScene scene;
  AnalysisPanelOutput output;
  output.plate_isolation = {{0, true}};
  EXPECT_TRUE(apply(pane, output, scene));

  const GroupVisibility groups = {
      {{"Hull", "ST"}, true}, {{"Hull", "Deck"}, false}, {{"Citadel", "ST"}, false}, {{"Citadel", "Deck"}, false}};
  // Plates are listed only where their group is shown and they were not crossed. The 25 mm plate
  // has no entry because a missing entry means shown, and the Hull Deck needs none because its
  // whole group is hidden.
  const PlateVisibility plates = {{{"Hull", "ST", 190}, false}, {{"Hull", "ST", 320}, false}};
  EXPECT_EQ(pane.group_visibility, groups);
  EXPECT_EQ(pane.plate_visibility, plates);
  EXPECT_EQ(scene.redraws, 1);
  EXPECT_EQ(scene.seen_plates, plates) << "drawn with the new maps";
  ASSERT_EQ(pane.undo_stack.size(), 1U);
  // The single entry is the plate hidden by hand, which shows that the undo step was taken before
  // the maps were replaced.
  EXPECT_EQ(pane.undo_stack[0].plate_visibility.size(), 1U) << "the state before";
}

TEST(PlateIsolation, ZonesOfOneShotAndPlatesOfAnother) {
  ArmorPane pane = pane_with_shots();
  CountingScene scene;
  AnalysisPanelOutput output;
  output.plate_isolation = {{0, true}};
  output.zone_isolation = {{1, true}};
  apply(pane, output, scene);
  // The two isolations add up. Shot 0 contributes the 25 mm ST plate of the Hull, and shot 1
  // contributes the whole Citadel, so neither Citadel group is hidden and no Citadel plate gets an
  // entry.
  const GroupVisibility groups = {
      {{"Hull", "ST"}, true}, {{"Hull", "Deck"}, false}, {{"Citadel", "ST"}, true}, {{"Citadel", "Deck"}, true}};
  EXPECT_EQ(pane.group_visibility, groups);
  EXPECT_EQ(pane.plate_visibility, (PlateVisibility{{{"Hull", "ST", 190}, false}, {{"Hull", "ST", 320}, false}}));

  // Zone isolation on the first shot turns its plate isolation off; zones win when both "all" come at once.
  output = {};
  // The output was emptied first; otherwise the plate isolation of the earlier step would be sent
  // again together with this one.
  output.zone_isolation = {{0, true}};
  apply(pane, output, scene);
  EXPECT_FALSE(pane.trajectories[0].isolate_plates);
  output = {};
  output.isolate_all_plates = true;
  output.isolate_all_zones = true;
  apply(pane, output, scene);
  for (const auto& shot : pane.trajectories) EXPECT_TRUE(shot.isolate_zones && !shot.isolate_plates);
  // While a shot isolates, shown groups have an entry with the value true, so the lookup with at()
  // finds one here.
  EXPECT_EQ(pane.group_visibility.at({"Hull", "Deck"}), true);
  EXPECT_TRUE(pane.plate_visibility.empty());
  // Each of the three applied outputs adds one undo step, including the last one, which changes
  // both shots at once.
  EXPECT_EQ(pane.undo_stack.size(), 3U);
}

TEST(PlateIsolation, TurningItOffEverywhereShowsEverything) {
  ArmorPane pane = pane_with_shots();
  CountingScene scene;
  AnalysisPanelOutput on;
  on.isolate_all_plates = true;
  apply(pane, on, scene);
  // Without this check the test would also pass if isolation had never filled the maps.
  ASSERT_FALSE(pane.group_visibility.empty());
  AnalysisPanelOutput off;
  off.plate_isolation = {{0, false}, {1, false}, {7, true}};  // the index past the end is ignored
  EXPECT_TRUE(apply(pane, off, scene));
  // Showing everything is stored as empty maps, not as entries set to true.
  EXPECT_TRUE(pane.group_visibility.empty());
  EXPECT_TRUE(pane.plate_visibility.empty());
  EXPECT_EQ(scene.redraws, 2);
}

TEST(PlateIsolation, RemovingTheLastIsolatingShotRedrawsWithEveryPlateShown) {
  struct Case {
    const char* what;
    AnalysisPanelOutput output;
    bool clears;
  };
  AnalysisPanelOutput delete_isolating;
  // This is the number of the shot at index 0, the one isolated below.
  delete_isolating.delete_arc = 4;
  AnalysisPanelOutput delete_other;
  delete_other.delete_arc = 5;
  AnalysisPanelOutput clear_all;
  clear_all.clear_all = true;
  const std::vector<Case> cases = {{"deleting the isolating shot", delete_isolating, true},
                                   {"deleting a shot that isolates nothing", delete_other, false},
                                   {"clearing all shots", clear_all, true}};
  for (const Case& c : cases) {
    ArmorPane pane = pane_with_shots();
    // The mesh is registered in the viewport and tied to the isolating shot, so its removal can be
    // followed by its id.
    pane.viewport.meshes[31].visible = true;
    pane.trajectories[0].mesh = 31;
    CountingScene scene;
    AnalysisPanelOutput on;
    on.plate_isolation = {{0, true}};
    apply(pane, on, scene);
    const auto groups = pane.group_visibility;
    const std::size_t undo_steps = pane.undo_stack.size();

    // Removing a shot changes the visibility only if no isolating shot is left. Deleting shot 5
    // leaves shot 4 isolating, so the result is false and the redraw count stays at the 1 from
    // switching isolation on.
    EXPECT_EQ(apply(pane, c.output, scene), c.clears) << c.what;
    EXPECT_EQ(scene.redraws, c.clears ? 2 : 1) << c.what;
    EXPECT_EQ(pane.group_visibility.empty(), c.clears) << c.what;
    if (c.clears) {
      // The maps have to be empty already when the redraw runs; emptying them afterwards would
      // leave the picture with hidden plates.
      EXPECT_TRUE(scene.seen_groups.empty() && scene.seen_plates.empty()) << c.what;
    } else {
      EXPECT_EQ(pane.group_visibility, groups) << c.what;
    }
    EXPECT_EQ(pane.undo_stack.size(), undo_steps) << c.what << ": removing shots takes no undo step";
    EXPECT_EQ(pane.viewport.meshes.contains(31), !c.clears) << c.what << ": the shot's mesh goes with it";
  }
}

TEST(AnalysisOutput, RangesChangeOnlyBeyondAHundredthOfAKilometre) {
  ArmorPane pane = pane_with_shots();
  CountingScene scene;
  int drawn = 0;
  armor_common::shots::ShotPorts ports;
  // Counts the calls and returns no mesh id, so a shot can be redrawn here without a renderer.
  ports.draw_trajectory = [&](viewport_3d::Viewport3d&, const ShotTrajectory&,
                              const armor_common::armor_viewer_state::TrajectoryColor&, float, float,
                              bool) -> std::optional<viewport_3d::MeshId> {
    ++drawn;
    return std::nullopt;
  };
  AnalysisPanelOutput output;
  // The first change is 0.005 km and is dropped, the second is 0.02 km and is taken, and index 2
  // lies past the two shots.
  output.range_changes = {{0, 10.005F}, {1, 10.02F}, {2, 5.0F}};
  output.default_range = 12.5F;
  EXPECT_FALSE(apply_analysis_output(pane, output, {}, scene, ports));
  EXPECT_EQ(pane.trajectories[0].range_km, 10.0F);
  EXPECT_EQ(pane.trajectories[1].range_km, 10.02F);
  EXPECT_EQ(drawn, 1) << "only the changed shot is recomputed and drawn again";
  EXPECT_EQ(pane.trajectory_range_km, 12.5F);
  // A new range moves the shot but not the visibility of plates, so there is no scene redraw and
  // no undo step, and the result above is false.
  EXPECT_EQ(scene.redraws, 0);
  EXPECT_TRUE(pane.undo_stack.empty());
}

TEST(AnalysisPanel, ThePortsOutputReachesTheActivePaneOnly) {
  qh_test::HeadlessImGui gui;
  auto viewer = armor_common::armor_viewer_state::ArmorViewerState::create();
  CountingScene scene;
  const MaterialNameFn names;
  viewer.analysis_open = true;
  AnalysisPanelOutput range;
  range.default_range = 3;
  // The port captures the output by reference, so the value 4 set further down reaches the second
  // frame through the same port.
  const AnalysisPanelPort port = [&](const AnalysisPanelInputs&) { return range; };
  gui.frame([&] { show_analysis_panel({viewer, names, nullptr}, port, scene, {}); });
  EXPECT_EQ(viewer.pane(viewer.active_pane)->trajectory_range_km, 3.0F);
  // No pane has this id. The output is then dropped, and pane 0 keeps its 3 km instead of being
  // used as a fallback.
  viewer.active_pane = 99;
  range.default_range = 4;
  gui.frame([&] { show_analysis_panel({viewer, names, nullptr}, port, scene, {}); });
  EXPECT_EQ(viewer.pane(0)->trajectory_range_km, 3.0F);
}

}  // namespace
