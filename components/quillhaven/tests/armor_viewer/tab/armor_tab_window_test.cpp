// The armor viewer tab of the whole program in a real window on the sample installation: the ship list,
// a ship chosen through the palette's armor entry, loaded and shown in its pane. Writes PNGs.
#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/armor_viewer/tab/gpu_pane.hpp"

#include "../../support/armor_window.hpp"

#include "quillhaven/armor_viewer/tab/pane_dock.hpp"
#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;

using ArmorTabWindow = qh_test::ArmorWindow;

TEST_F(ArmorTabWindow, ShowsTheShipListAndLoadsAChosenShip) {
  ASSERT_NO_FATAL_FAILURE(open_armor_viewer());
  ASSERT_TRUE(app->state->viewport_3d_renderer) << "the window has a GPU context";
  auto& viewer = armor_viewer();
  save(draw(2), "armor_tab_ship_list.png");

  // The catalogue's first ship that has a model, as the palette's armor entry asks for it.
  ASSERT_TRUE(viewer.ship_catalog);
  const std::string key = first_ship_with_model();
  ASSERT_FALSE(key.empty());
  ASSERT_TRUE(view_ship(key));
  av::ArmorPane& pane = active_pane();
  EXPECT_EQ(pane.ship_param_index, key);
  EXPECT_FALSE(pane.loaded->armor_meshes.empty());
  EXPECT_FALSE(pane.plate_tables.empty()) << "the armor went into the viewport, pickable";
  EXPECT_TRUE(pane.hull_mesh_ids.empty()) << "the built-in defaults hide the hull";
  const auto shot = draw(3);
  EXPECT_FALSE(pane.viewport.needs_redraw) << "the frame rendered the viewport";
  save(shot, "armor_tab_ship_loaded.png");

  // The whole hull shown and opaque, as the Hull drop-down will set it.
  for (auto& [name, shown] : pane.hull_part_visibility) shown = true;
  pane.hull_opaque = true;
  quillhaven::armor_viewer::tab::rebuild_hull_meshes(pane, *pane.loaded, *app->state->viewport_3d_renderer);
  EXPECT_FALSE(pane.hull_mesh_ids.empty());
  save(draw(3), "armor_tab_ship_hull.png");

  viewer.search = "a";
  const auto searching = draw(3);
  save(searching, "armor_tab_ship_search.png");
}

// As a user does it: a nation and a class opened by a click on their names, a ship chosen by a click, a
// second ship opened with "Compare in new split" beside the first, and "Mirror cameras" tying the two.
TEST_F(ArmorTabWindow, ComparesASecondShipInANewSplitAndMirrorsTheCameras) {
  ASSERT_NO_FATAL_FAILURE(open_armor_viewer());
  auto& viewer = armor_viewer();
  const auto& assets = ship_assets();
  EXPECT_FALSE(viewer.flag_images.empty()) << "the sample's nation flags were read";

  // Two ships with models in one class of one nation, with the labels the tree shows.
  struct Pick {
    std::string nation;
    std::string species;
    std::vector<std::pair<std::string, std::string>> ships;  // key, label
  };
  std::optional<Pick> pick;
  for (const auto& nation : viewer.ship_catalog->nations) {
    for (const auto& group : nation.classes) {
      Pick candidate;
      candidate.nation = nation.nation;
      for (const auto& ship : group.ships) {
        const auto vehicle = quillhaven::armor_common::ship_loading::vehicle_by_index(*assets, ship.identifier);
        if (!vehicle || !vehicle->model_path) continue;
        candidate.ships.emplace_back(
            ship.identifier, std::string(quillhaven::armor_viewer::tier_numeral(ship.tier)) + " " + ship.display_name);
      }
      if (!pick && candidate.ships.size() >= 2) {
        static constexpr const char* kLabels[] = {"Destroyer",        "Cruiser",   "Battleship",
                                                  "Aircraft Carrier", "Submarine", "Auxiliary"};
        candidate.species = kLabels[static_cast<int>(group.ship_class)];
        pick = candidate;
      }
    }
  }
  ASSERT_TRUE(pick) << "the sample has a class with two ships that have models";
  const std::string nation_name =
      quillhaven::ui::inspector::report_texts::translate_ids_key(assets->provider.get(), pick->nation);

  // The thickness legend opens over the ship list at its first place (10, 100), over the rows clicked
  // below; closed first, as a user would.
  {
    auto lock = app->state->records->write();
    app->state->records->value().armor_viewer_defaults.show_legend = false;
  }
  play_pointer();
  ASSERT_TRUE(click_text(nation_name)) << nation_name;
  ASSERT_TRUE(click_text(pick->species)) << pick->species;
  save(draw(2), "armor_tab_tree_open.png");
  ASSERT_TRUE(click_text(pick->ships[0].second)) << pick->ships[0].second;
  ASSERT_TRUE(until([&] { return active_pane_loaded(); }));
  const av::PaneId first = viewer.active_pane;
  EXPECT_EQ(viewer.pane(first)->ship_param_index, pick->ships[0].first);

  // The second ship's menu.
  ASSERT_TRUE(click_text(pick->ships[1].second, 0, Button::Right));
  save(draw(2), "armor_tab_ship_menu.png");
  ASSERT_TRUE(click_text("Compare in new split"));
  ASSERT_EQ(viewer.pane_ids().size(), 2U) << "a second pane beside the first";
  const av::PaneId second = viewer.pane_ids()[0] == first ? viewer.pane_ids()[1] : viewer.pane_ids()[0];
  EXPECT_EQ(viewer.active_pane, first) << "the active pane stays";
  EXPECT_EQ(viewer.dock.surfaces[0].tree.nodes[0].kind, quillhaven::state::dock::Node<av::PaneId>::Kind::Vertical);
  ASSERT_TRUE(until([&] { return viewer.pane(second)->loaded.has_value(); }));
  EXPECT_EQ(viewer.pane(second)->ship_param_index, pick->ships[1].first);
  (void)draw(3);
  const auto& left = viewer.dock.surfaces[0].tree.nodes[1].leaf.viewport;
  const auto& right = viewer.dock.surfaces[0].tree.nodes[2].leaf.viewport;
  EXPECT_LT(left.max.x, right.min.x + 1) << "side by side";
  save(draw(2), "armor_tab_compare_split.png");

  (void)draw(1);
  // Mirror cameras, from the common settings the second pane brought.
  ASSERT_TRUE(click_text("Common Settings"));
  ASSERT_TRUE(click_text("Mirror cameras"));
  EXPECT_TRUE(viewer.mirror_cameras);
  const ImVec2 start{(left.min.x + left.max.x) / 2, (left.min.y + left.max.y) / 2};
  point(start);
  (void)draw(1);
  point(start, true);
  (void)draw(1);
  for (int i = 1; i <= 6; ++i) {
    point(ImVec2(start.x + 15.0F * static_cast<float>(i), start.y + 4.0F * static_cast<float>(i)), true);
    (void)draw(1);
  }
  point(ImVec2(start.x + 90, start.y + 24));
  (void)draw(2);
  const auto& moved = viewer.pane(first)->viewport.camera;
  const auto& follower = viewer.pane(second)->viewport.camera;
  EXPECT_EQ(follower.yaw, moved.yaw);
  EXPECT_EQ(follower.pitch, moved.pitch);
  EXPECT_EQ(follower.distance, moved.distance);
  point(std::nullopt);
  save(draw(3), "armor_tab_mirrored.png");
}

}  // namespace
