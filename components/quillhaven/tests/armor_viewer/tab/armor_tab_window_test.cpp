// The armor viewer tab of the whole program in a real window on the sample installation: the ship list,
// a ship chosen through the palette's armor entry, loaded and shown in its pane. Writes PNGs.
#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/armor_viewer/tab/gpu_pane.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/program_window.hpp"

#include "quillhaven/armor_viewer/tab/pane_dock.hpp"
#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

namespace av = quillhaven::armor_viewer_state;

class ArmorTabWindow : public qh_test::ProgramWindow {
 protected:
  // The pointer and buttons the next frames see, instead of the window system's.
  void point(std::optional<ImVec2> at, int button = -1) {
    pointer = at;
    held = button;
  }
  void play_pointer() {
    screen->set_frame_hooks(
        [this] {
          if (!pointer) return;
          ImGuiIO& io = ImGui::GetIO();
          io.MousePos = *pointer;
          for (int b = 0; b < 3; ++b) io.MouseDown[b] = b == held;
        },
        nullptr);
  }
  // A press and release of `button` on the first place the screen shows `text`, long after any click before.
  bool click_text(std::string_view text, int button = 0) {
    (void)draw(1);
    const auto at = qh_test::drawn_text_centre(text);
    if (!at) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // no double click with the last one
    point(at);
    (void)draw(1);
    point(at, button);
    (void)draw(2);
    point(at);
    (void)draw(2);
    return true;
  }
  std::optional<ImVec2> pointer;
  int held = -1;
};

TEST_F(ArmorTabWindow, ShowsTheShipListAndLoadsAChosenShip) {
  // As the program's window loop sets it up.
  app->build_viewport_3d_renderer = [] { return quillhaven::viewport_3d::Viewport3dRenderer::create(); };
  ASSERT_TRUE(until([&] { return game_data_loaded(); }));
  ASSERT_TRUE(app->state->viewport_3d_renderer) << "the window has a GPU context";
  using Action = quillhaven::command_palette::PaletteAction;
  using Tab = quillhaven::command_palette::AppTab;
  app->handle_menu_action({Action::GoToTab{Tab::ArmorViewer}});
  auto& viewer = av::armor_viewer_of(*app->state);
  ASSERT_TRUE(until([&] { return std::holds_alternative<av::AssetsLoaded>(viewer.assets); }));
  save(draw(2), "armor_tab_ship_list.png");

  // The catalogue's first ship that has a model, as the palette's armor entry asks for it.
  const auto& assets = std::get<av::AssetsLoaded>(viewer.assets).assets;
  ASSERT_TRUE(viewer.ship_catalog);
  std::string key;
  for (const auto& nation : viewer.ship_catalog->nations) {
    for (const auto& group : nation.classes) {
      for (const auto& ship : group.ships) {
        const auto vehicle = av::vehicle_by_index(*assets, ship.identifier);
        if (key.empty() && vehicle && vehicle->model_path) key = ship.identifier;
      }
    }
  }
  ASSERT_FALSE(key.empty());
  app->handle_menu_action({Action::ViewArmorForShip{key}});
  ASSERT_TRUE(until([&] {
    const av::ArmorPane* pane = viewer.pane(viewer.active_pane);
    return pane != nullptr && pane->loaded.has_value();
  }));
  av::ArmorPane& pane = *viewer.pane(viewer.active_pane);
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
  quillhaven::armor_viewer::rebuild_hull_meshes(pane, *pane.loaded, *app->state->viewport_3d_renderer);
  EXPECT_FALSE(pane.hull_mesh_ids.empty());
  save(draw(3), "armor_tab_ship_hull.png");

  viewer.search = "a";
  const auto searching = draw(3);
  save(searching, "armor_tab_ship_search.png");
}

// As a user does it: a nation and a class opened by a click on their names, a ship chosen by a click, a
// second ship opened with "Compare in new split" beside the first, and "Mirror cameras" tying the two.
TEST_F(ArmorTabWindow, ComparesASecondShipInANewSplitAndMirrorsTheCameras) {
  app->build_viewport_3d_renderer = [] { return quillhaven::viewport_3d::Viewport3dRenderer::create(); };
  ASSERT_TRUE(until([&] { return game_data_loaded(); }));
  using Action = quillhaven::command_palette::PaletteAction;
  using Tab = quillhaven::command_palette::AppTab;
  app->handle_menu_action({Action::GoToTab{Tab::ArmorViewer}});
  auto& viewer = av::armor_viewer_of(*app->state);
  ASSERT_TRUE(until([&] { return std::holds_alternative<av::AssetsLoaded>(viewer.assets); }));
  const auto& assets = std::get<av::AssetsLoaded>(viewer.assets).assets;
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
        const auto vehicle = av::vehicle_by_index(*assets, ship.identifier);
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
  const std::string nation_name = quillhaven::report_texts::translate_ids_key(assets->provider.get(), pick->nation);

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
  ASSERT_TRUE(until([&] {
    const av::ArmorPane* pane = viewer.pane(viewer.active_pane);
    return pane != nullptr && pane->loaded.has_value();
  }));
  const av::PaneId first = viewer.active_pane;
  EXPECT_EQ(viewer.pane(first)->ship_param_index, pick->ships[0].first);

  // The second ship's menu.
  ASSERT_TRUE(click_text(pick->ships[1].second, 1));
  save(draw(2), "armor_tab_ship_menu.png");
  ASSERT_TRUE(click_text("Compare in new split"));
  ASSERT_EQ(viewer.pane_ids().size(), 2U) << "a second pane beside the first";
  const av::PaneId second = viewer.pane_ids()[0] == first ? viewer.pane_ids()[1] : viewer.pane_ids()[0];
  EXPECT_EQ(viewer.active_pane, first) << "the active pane stays";
  EXPECT_EQ(viewer.dock.surfaces[0].tree.nodes[0].kind, quillhaven::dock::Node<av::PaneId>::Kind::Vertical);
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
  point(start, 0);
  (void)draw(1);
  for (int i = 1; i <= 6; ++i) {
    point(ImVec2(start.x + 15.0F * static_cast<float>(i), start.y + 4.0F * static_cast<float>(i)), 0);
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
