// The map view in a real window (under Xvfb in CTest), written as a PNG for a look by eye: one window
// still loading, one whose load failed, and one with a frame of ships painted by a stand-in painter, two
// toasts in its corner and the pointing hand over a ship.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::view;
using replay::window::DrawCommand;

// Paints the background, the map square and every ship and trail the filter lets through.
FramePaintResult paint_dots(MapFrame& frame, const FramePaintRequest& request) {
  ImDrawList* draw = frame.painter;
  const ScreenRect canvas = frame.placement.canvas;
  draw->AddRectFilled({canvas.min.x, canvas.min.y}, {canvas.max.x, canvas.max.y}, IM_COL32(20, 25, 35, 255));
  // Both corners go through the frame's transform, so the square follows the same inset, pan and
  // zoom as the ships and cannot drift apart from them.
  const Point map_min = frame.transform.map_to_screen({0, 0});
  const Point map_max = frame.transform.map_to_screen({kMapSize, kMapSize});
  draw->AddRectFilled({map_min.x, map_min.y}, {map_max.x, map_max.y}, IM_COL32(40, 70, 110, 255));
  for (const DrawCommand& command : *request.commands) {
    // The request decides what is visible. Without this check the trail hidden through the
    // annotations would still be painted.
    if (!request.paints(command)) continue;
    if (const auto* ship = command.get_if<DrawCommand::ShipIcon>()) {
      const Point at = frame.transform.map_to_screen({ship->pos.x, ship->pos.y});
      // The radius is 12 points at scale 1 and shrinks with the canvas. A ship with a player name
      // is green and one without is red.
      draw->AddCircleFilled({at.x, at.y}, 6.0F * frame.transform.scale * 2.0F,
                            ship->player_name ? IM_COL32(90, 220, 120, 255) : IM_COL32(230, 90, 90, 255));
    } else if (const auto* trail = command.get_if<DrawCommand::Trail>()) {
      for (const auto& point : trail->points) {
        const Point at = frame.transform.map_to_screen({point.x, point.y});
        draw->AddCircleFilled({at.x, at.y}, 2.0F, IM_COL32(200, 200, 200, 255));
      }
    }
  }
  // An empty result reports no consumable regions, so there is nothing on this picture for a
  // roster hover to find.
  return {};
}

// Six columns 90 map units apart, from x = 100 to x = 550. A trail runs down from y = 150 to y =
// 340 and its ship sits just below at y = 350, so trails and icons stay distinguishable.
replay::window::DrawCommands battle() {
  replay::window::DrawCommands commands;
  for (std::uint32_t i = 0; i < 6; ++i) {
    DrawCommand::Trail trail;
    trail.player_name = "Player" + std::to_string(i);
    for (int p = 0; p < 20; ++p) trail.points.push_back({100.0F + 90.0F * i, 150.0F + 10.0F * p, {}});
    commands.emplace_back(std::move(trail));
    DrawCommand::ShipIcon ship;
    ship.entity_id = i;
    ship.pos = {100.0F + 90.0F * i, 350.0F};
    // The last ship goes without a name, which gives the painter one red dot among the green ones.
    if (i != 5) ship.player_name = "Player" + std::to_string(i);
    commands.emplace_back(std::move(ship));
  }
  return commands;
}

TEST(MapViewOnScreen, ShowsLoadingFailedAndAPaintedFrameWithToasts) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 1200;
  options.height = 800;
  auto opened = app::shell::Window::open(options);
  // Stops the test before the result is dereferenced, since a window that failed to open leaves
  // only an error.
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> screen = std::move(*opened);

  MapViewPorts ports;
  ports.paint_frame = paint_dots;
  const auto shared_ports = std::make_shared<const MapViewPorts>(std::move(ports));
  // One renderer window with its inputs and its place on the screen. The entries are held by
  // pointer and outlive the frame loop, so state that map_view keeps in a window carries over
  // between frames.
  struct Shown {
    replay::window::ReplayRendererWindow window;
    MapViewInputs inputs;
    ImVec2 at, size;
    std::string title;
  };
  std::vector<std::unique_ptr<Shown>> shown;
  for (int i = 0; i < 3; ++i) shown.push_back(std::make_unique<Shown>());
  // The first entry gets no inputs of its own and relies on the defaults for its loading state,
  // while the other two switch is_loading off.
  shown[0]->at = {10, 10};
  shown[0]->size = {380, 250};
  shown[0]->title = "Loading";
  shown[1]->inputs.is_loading = false;
  shown[1]->inputs.failed_text = "Replay version 9876543 does not match loaded game version 9876544";
  shown[1]->at = {10, 270};
  shown[1]->size = {380, 250};
  shown[1]->title = "Failed";
  Shown& map = *shown[2];
  map.inputs.is_loading = false;
  map.inputs.options.show_team_rosters = false;
  map.inputs.options.show_stats_panel = false;
  map.at = {400, 10};
  map.size = {790, 780};
  map.title = "Map";
  // All three share one set of ports; with nothing to paint, the loading and failed windows show
  // just their text.
  for (auto& s : shown) s->window.view_ports = shared_ports;
  // The list has to be assigned before the toasts can be added through it.
  map.window.toasts = util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>();
  map.window.toasts->with([](std::vector<state::tab_state::Toast>& toasts) {
    toasts.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Info, "40x"));
    toasts.push_back(
        state::tab_state::Toast::make(state::tab_state::Toast::Level::Info, "[01:35] Advantage: Allies lead"));
  });
  // Names in trail_names are hidden, so the column at x = 280 should show a ship with no trail
  // above it.
  map.window.annotations->with([](replay::window::Annotations& view) { view.trail_names.insert("Player2"); });
  map.window.shared->with([](replay::window::RendererSharedState& s) {
    replay::window::RendererFrame frame;
    frame.commands = battle();
    s.frame = std::move(frame);
  });

  app::shell::Screenshot shot;
  // Four frames are drawn and the last one is captured, by which time ImGui has the windows' sizes
  // and contents from earlier frames.
  for (int i = 0; i < 4; ++i) {
    screen->frame(
        [&] {
          for (auto& s : shown) {
            ImGui::SetNextWindowPos(s->at, ImGuiCond_Always);
            ImGui::SetNextWindowSize(s->size, ImGuiCond_Always);
            // ImGui identifies a window by its title, so the three titles must differ or the
            // contents would land in one window.
            ImGui::Begin(s->title.c_str());
            map_view(s->window, s->inputs);
            ImGui::End();
          }
        },
        i == 3 ? &shot : nullptr);
  }
  // This threshold only catches a blank or nearly blank picture. Whether the layout is right is
  // left to whoever opens the PNG.
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-renderer-map-view.png", error))
      << error;
}

}  // namespace
