#pragma once
// The whole program in a real window with its Armor Viewer tab: the tab opened with a renderer, a sample
// ship chosen and shown, and the pointer, mouse buttons and modifier keys under the test's control.

#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"
#include "quillhaven_viewmodel/armor/penetration.hpp"

#include "drawn_text.hpp"
#include "program_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qh_test {

class ArmorWindow : public ProgramWindow {
 protected:
  enum class Button { Left = 0, Right = 1 };
  enum class Modifier { None, Shift, Ctrl };

  void SetUp() override {
    ProgramWindow::SetUp();
    // As the program's window loop sets it up.
    app->build_viewport_3d_renderer = [] { return quillhaven::viewport_3d::Viewport3dRenderer::create(); };
  }

  // Opens the tab and waits for the game data and the ship assets; call it under ASSERT_NO_FATAL_FAILURE.
  void open_armor_viewer() {
    ASSERT_TRUE(until([&] { return game_data_loaded(); }));
    app->handle_menu_action(
        {quillhaven::state::palette::PaletteAction::GoToTab{quillhaven::state::palette::AppTab::ArmorViewer}});
    ASSERT_TRUE(until([&] {
      return std::holds_alternative<quillhaven::armor_common::armor_viewer_state::AssetsLoaded>(armor_viewer().assets);
    }));
  }

  quillhaven::armor_common::armor_viewer_state::ArmorViewerState& armor_viewer() {
    return quillhaven::armor_common::armor_viewer_state::armor_viewer_of(*app->state);
  }
  const quillhaven::armor_common::armor_viewer_state::SharedShipAssets& ship_assets() {
    return std::get<quillhaven::armor_common::armor_viewer_state::AssetsLoaded>(armor_viewer().assets).assets;
  }

  // The catalogue's ships that have a model, in its order.
  std::vector<std::string> ships_with_models() {
    std::vector<std::string> keys;
    for (const auto& nation : armor_viewer().ship_catalog->nations) {
      for (const auto& group : nation.classes) {
        for (const auto& ship : group.ships) {
          const auto vehicle =
              quillhaven::armor_common::ship_loading::vehicle_by_index(*ship_assets(), ship.identifier);
          if (vehicle && vehicle->model_path) keys.push_back(ship.identifier);
        }
      }
    }
    return keys;
  }
  // Empty when no ship has a model.
  std::string first_ship_with_model() {
    const auto keys = ships_with_models();
    return keys.empty() ? std::string() : keys.front();
  }

  // The catalogue's first two ships with main-battery shells join the comparison.
  void compare_ships_with_shells() {
    auto& viewer = armor_viewer();
    const auto& provider = *ship_assets()->provider;
    for (const auto& nation : viewer.ship_catalog->nations) {
      for (const auto& group : nation.classes) {
        for (const auto& ship : group.ships) {
          const auto param = provider.game_param_by_index(ship.identifier);
          if (!param || viewer.compare_ships.size() >= 2) continue;
          auto entry = quillhaven_viewmodel::armor::pen_check_ship(provider, (*param)->name);
          if (entry && !entry->shells.empty()) viewer.compare_ships.push_back(std::move(*entry));
        }
      }
    }
    ++viewer.compare_version;
  }

  bool active_pane_loaded() {
    const auto* pane = armor_viewer().pane(armor_viewer().active_pane);
    return pane != nullptr && pane->loaded.has_value();
  }
  quillhaven::armor_common::armor_viewer_state::ArmorPane& active_pane() {
    return *armor_viewer().pane(armor_viewer().active_pane);
  }

  // Asks for the ship as the palette's armor entry does; whether the active pane loaded it.
  [[nodiscard]] bool view_ship(const std::string& key) {
    app->handle_menu_action({quillhaven::state::palette::PaletteAction::ViewArmorForShip{key}});
    return until([&] { return active_pane_loaded(); });
  }

  // The pointer the next frames see, instead of the window system's (nullopt gives it back), with the left
  // button down or not and a modifier key held or not.
  void point(std::optional<ImVec2> at, bool down = false, Modifier key = Modifier::None) {
    pointer = at;
    held = down ? static_cast<int>(Button::Left) : -1;
    modifier = key;
  }
  void play_pointer() {
    screen->set_frame_hooks(
        [this] {
          ImGuiIO& io = ImGui::GetIO();
          io.MouseDoubleClickTime = 0.0F;  // quick clicks stay single clicks, which never frame the ship
          io.KeyCtrl = ctrl_key != 0 || modifier == Modifier::Ctrl;
          if (ctrl_key != 0) io.KeysDown[ctrl_key] = true;
          if (!pointer) return;
          io.MousePos = *pointer;
          for (int b = 0; b < 3; ++b) io.MouseDown[b] = b == held;
          io.MouseWheel = wheel;
          io.KeyShift = modifier == Modifier::Shift;
        },
        nullptr);
  }
  // A press and release of `button` at `at`, with the modifier key held throughout.
  void click(ImVec2 at, Button button = Button::Left, Modifier key = Modifier::None) {
    point(at, false, key);
    draw(2);
    held = static_cast<int>(button);
    draw(1);
    held = -1;
    draw(2);
  }
  // Clicks the first place (after `skip` earlier ones) the screen shows `text`.
  bool click_text(std::string_view text, std::size_t skip = 0, Button button = Button::Left) {
    draw(1);
    const auto at = drawn_text_centre(text, skip);
    if (!at) return false;
    click(*at, button);
    return true;
  }
  // Ctrl with a letter held for one frame, then let go.
  void ctrl(char letter) {
    ctrl_key = letter;
    draw(1);
    ImGui::GetIO().KeysDown[static_cast<int>(letter)] = false;
    ctrl_key = 0;
    draw(2);
  }

  // Sweeps the pointer over a grid of 24 x 16 places, columns [x_from, x_to) and rows [y_from, y_to), until
  // the pane reports a plate under it; the pointer stays there.
  std::optional<ImVec2> find_plate(quillhaven::armor_common::armor_viewer_state::ArmorPane& pane, int x_from = 1,
                                   int x_to = 24, int y_from = 1, int y_to = 16) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    for (int y = y_from; y < y_to; ++y) {
      for (int x = x_from; x < x_to; ++x) {
        point(ImVec2(display.x * static_cast<float>(x) / 24, display.y * static_cast<float>(y) / 16));
        pane.hovered_plate.reset();
        draw(1);
        if (pane.hovered_plate) return pointer;
      }
    }
    return std::nullopt;
  }

  std::optional<ImVec2> pointer;
  int held = -1;  // the mouse button down, -1 for none
  Modifier modifier = Modifier::None;
  int ctrl_key = 0;  // the letter held with Ctrl, 0 for none
  float wheel = 0;
};

}  // namespace qh_test
