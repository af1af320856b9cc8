// The command palette's armor search on the wired App with the sample installation's game data loaded: its
// ship list comes from the current build when the palette first opens.
#include "../../support/sample_app.hpp"
#include "quillhaven/state/palette/palette.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <variant>

namespace {

using namespace quillhaven;
namespace palette = state::palette;

class PaletteShipList : public qh_test::SampleApp {
 protected:
  void frame() {
    gui.frame([&] { app->draw(); });
  }
};

TEST_F(PaletteShipList, ViewArmorForShipListsTheShipsOfTheLoadedBuild) {
  EXPECT_FALSE(app->state->palette.ship_list) << "built at the first opening, not before";
  gui.frame([&] { app->draw(); }, {.ctrl = true, .down = {'K'}});
  ASSERT_TRUE(app->state->palette.open);
  ASSERT_TRUE(app->state->palette.ship_list) << "the palette opened with game data loaded";
  std::size_t ships = 0;
  for (const auto& nation : *app->state->palette.ship_list) {
    for (const auto& group : nation.classes) ships += group.ships.size();
  }
  EXPECT_GT(ships, 0U);

  // "View armor for ship..." chosen in the widget, then a search the list answers.
  frame();  // the text field takes the keyboard
  gui.type("View armor for ship");
  frame();
  gui.press(ImGuiKey_Enter);
  frame();
  ASSERT_EQ(app->state->palette.mode, palette::PaletteMode::ArmorShips);
  frame();
  const auto& results = app->state->palette.armor_ship_results;
  ASSERT_FALSE(results.empty()) << "an empty text lists ships";
  const auto entries = palette::CommandPalette::search(app->state->palette, palette::PaletteMode::ArmorShips, std::nullopt);
  ASSERT_FALSE(entries.empty());
  const auto* view = std::get_if<palette::PaletteAction::ViewArmorForShip>(&entries.front().action.value);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->ship, results.front().identifier);
}

}  // namespace
