// The map's context menu open on a ship, and the shortcut overlay, in a real window (under Xvfb in CTest),
// written as a PNG for a look by eye.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/view/map_annotations.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::view;
using replay::window::DrawCommand;

// Runs the map's context menu, edit popup and shortcut overlay for four frames in a 1000 by 700
// window and saves the last one as a picture. The test first seeds the shared renderer state and
// the annotations, then paints a plain map: one filled canvas with a dot for each ship. The first
// frame looks up the ship near a chosen point and sets the open flag, and the frames after it let
// the popup settle before the capture.
DrawCommand ship_at(float x, float y, std::uint32_t entity, std::string player) {
  DrawCommand::ShipIcon icon;
  icon.pos = {x, y};
  icon.entity_id = entity;
  icon.player_name = std::move(player);
  return DrawCommand{icon};
}

TEST(MapContextMenuOnScreen, MenuOnAShipAndTheShortcutOverlay) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 1000;
  options.height = 700;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  auto screen = std::move(*opened);

  replay::window::ReplayRendererWindow window;
  window.shared->with([](replay::window::RendererSharedState& s) {
    s.frame = replay::window::RendererFrame{};
    s.frame->commands = {ship_at(200, 200, 7, "captain_k"), ship_at(400, 300, 8, "rival")};
  });
  // Ship 7 starts with two of its ranges on and "rival" starts with a hidden trail, so the menu
  // opens on a mix of switches rather than on defaults.
  window.annotations->with([](Annotations& a) {
    a.range_overrides = {{7, replay::window::RangeFlags{.detection = true, .main_battery = true}}};
    a.trail_names = {"rival"};
  });
  MapViewInputs inputs;
  inputs.frame_info = FrameInfo{};

  app::shell::Screenshot shot;
  for (int i = 0; i < 4; ++i) {
    ImGui::GetIO().KeyCtrl = true;  // the overlay shows while Ctrl is held
    screen->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(1000, 700));
          ImGui::Begin("Renderer", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
          const ImVec2 corner = ImGui::GetCursorScreenPos();
          const ImVec2 avail = ImGui::GetContentRegionAvail();
          // The content area begins below the title bar, so the region starts at the cursor's
          // screen position and not at (0, 0).
          const ScreenRect region{{corner.x, corner.y}, {corner.x + avail.x, corner.y + avail.y}};
          const CanvasPlacement placement = place_canvas(region, false, false);
          MapFrame frame{.window = window,
                         .inputs = inputs,
                         .region = region,
                         .placement = placement,
                         .transform = map_transform(placement, {}, 1.0F),
                         .painter = ImGui::GetWindowDrawList(),
                         .hovered = true,
                         .dragging = false,
                         .pointer = std::nullopt,
                         .consumables = {},
                         .roster_rows = {},
                         .repaint_requested = false};
          frame.painter->AddRectFilled(ImVec2(placement.canvas.min.x, placement.canvas.min.y),
                                       ImVec2(placement.canvas.max.x, placement.canvas.max.y),
                                       IM_COL32(20, 25, 35, 255));
          for (const auto& [x, y] : {std::pair{200.0F, 200.0F}, std::pair{400.0F, 300.0F}}) {
            const Point at = frame.transform.map_to_screen({x, y});
            frame.painter->AddCircleFilled(ImVec2(at.x, at.y), 6.0F, IM_COL32(90, 200, 120, 255));
          }
          if (i == 0) {
            // Map point (204, 204) lies about 5.7 units from ship 7, inside the 30 point reach of
            // the target search, while ship 8 is far outside it.
            const Point at = frame.transform.map_to_screen({204, 204});
            window.annotations->with([&](Annotations& a) {
              a.context_menu_pos = at;
              // The annotations lock is held while the shared one is taken, in that order. The
              // commands come back as a copy, so the shared lock is free again before the search
              // runs.
              const auto target = find_context_target(window.shared->with([](auto& s) { return s.frame->commands; }),
                                                      frame.transform, at);
              if (target && target->player_name) a.context_ship.emplace(target->entity_id, *target->player_name);
              a.context_menu_open = true;
            });
          }
          show_map_context_menu(frame);
          show_annotation_edit_popup(frame);
          show_shortcut_overlay("replay_shortcut_overlay", placement.canvas);
          ImGui::End();
        },
        i == 3 ? &shot : nullptr);
  }
  // Ctrl was set by hand before each frame, so it is released by hand too.
  ImGui::GetIO().KeyCtrl = false;
  EXPECT_TRUE(window.annotations->with([](const Annotations& a) { return a.context_menu_open; }));
  // Bare fills and dots give few distinct colours; the menu and overlay text bring many more.
  EXPECT_GT(qh_test::distinct_colours(shot), 20u) << "the map looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-map-context-menu.png", error))
      << error;
}

}  // namespace
