// The armor viewer tab of the whole program in a real window on the sample installation: the ship list,
// a ship chosen through the palette's armor entry, loaded and shown in its pane. Writes PNGs.
#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/program_window.hpp"

#include <gtest/gtest.h>

namespace {

namespace av = quillhaven::armor_viewer_state;

class ArmorTabWindow : public qh_test::ProgramWindow {};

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
  const av::ArmorPane& pane = *viewer.pane(viewer.active_pane);
  EXPECT_EQ(pane.ship_param_index, key);
  EXPECT_FALSE(pane.loaded->armor_meshes.empty());
  const auto shot = draw(3);
  EXPECT_TRUE(qh_test::drawn_text_centre(pane.loaded->name)) << "the pane names its ship";
  save(shot, "armor_tab_ship_loaded.png");

  viewer.search = "a";
  const auto searching = draw(3);
  save(searching, "armor_tab_ship_search.png");
}

}  // namespace
