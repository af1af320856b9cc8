// The minimap frame painted with the GUI's painter, every GUI frame: a busy frame of about 2,000 commands
// through `draw_frame` and the ImGui adapter, against submitting the same shapes to an ImDrawList directly and
// against the CPU canvas that drew the renderer window's frames before (which the video export keeps);
// the heap allocations of a steady frame; and an idle frame holding one pulsing consumable zone.

#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/video/frame_source.hpp"
#include "qh_collab_ui/draw_commands/frame.hpp"
#include "qh_collab_ui/draw_commands/imgui_painter.hpp"

#include "support/allocation_counter.hpp"
#include "support/fresh_draw_list.hpp"
#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace mr = krev_minimap_renderer;
namespace cu = qh_collab_ui;
using mr::DrawCommand;

mr::Point at(std::size_t i, std::size_t salt) {
  return {static_cast<float>((i * 37 + salt * 101) % 760) + 4.0F,
          static_cast<float>((i * 53 + salt * 29) % 760) + 4.0F};
}

mr::RosterRow roster_row(std::size_t i) {
  mr::RosterRow row;
  row.player_name = "Player_" + std::to_string(i);
  row.ship_name = "Ship " + std::to_string(i);
  row.entity_id = static_cast<std::uint32_t>(i + 1);
  row.health = 20000.0F;
  row.max_health = 30000.0F;
  row.damage = 45678.0F;
  row.consumables.resize(3);
  return row;
}

// 24 ships with bars and trails (2,400 dots), 500 tracers with heads, 600 torpedoes, 150 smoke puffs, 150
// range circles, the top bar and both rosters.
mr::DrawCommandList busy_frame() {
  mr::DrawCommandList commands;
  for (std::size_t i = 0; i < 24; ++i) {
    DrawCommand::Trail trail;
    for (std::size_t k = 0; k < 100; ++k)
      trail.points.push_back({at(i * 100 + k, 7).x, at(i * 100 + k, 7).y, {200, 80, 40}});
    trail.player_name = "Player_" + std::to_string(i);
    commands.emplace_back(std::move(trail));
  }
  for (std::size_t i = 0; i < 150; ++i) {
    commands.emplace_back(DrawCommand::SmokePuff{at(i, 3), 12, 0.5F, {220, 220, 220}});
  }
  for (std::size_t i = 0; i < 150; ++i) {
    DrawCommand::RangeCircle circle;
    circle.centre = at(i % 24, 1);
    circle.entity_id = static_cast<std::uint32_t>(i % 24 + 1);
    circle.radius = 60.0F + static_cast<float>(i % 6) * 20.0F;
    circle.alpha = 0.6F;
    circle.dashed = i % 2 == 0;
    circle.colour = {120, 200, 255};
    commands.emplace_back(std::move(circle));
  }
  for (std::size_t i = 0; i < 500; ++i) {
    commands.emplace_back(DrawCommand::ShellTracer{at(i, 5), at(i, 6), {255, 200, 80}});
    commands.emplace_back(DrawCommand::ShellHead{at(i, 6), {255, 240, 200}});
  }
  for (std::size_t i = 0; i < 600; ++i) commands.emplace_back(DrawCommand::TorpedoDot{at(i, 9), {90, 255, 90}});
  for (std::size_t i = 0; i < 24; ++i) {
    DrawCommand::ShipIcon ship;
    ship.icon_key = "Destroyer";
    ship.player_name = "Player_" + std::to_string(i);
    ship.ship_name = "Ship " + std::to_string(i);
    ship.pos = at(i, 1);
    ship.entity_id = static_cast<std::uint32_t>(i + 1);
    ship.heading = static_cast<float>(i) * 0.3F;
    commands.emplace_back(std::move(ship));
    DrawCommand::HealthBar bar;
    bar.pos = at(i, 1);
    bar.entity_id = static_cast<std::uint32_t>(i + 1);
    bar.fraction = 0.6F;
    bar.background_alpha = 0.5F;
    bar.fill_colour = {80, 220, 80};
    commands.emplace_back(bar);
  }
  commands.emplace_back(DrawCommand::ScoreBar{"2:15", "4:40", 640, 520, 1000, 1, 0, {80, 200, 120}, {220, 80, 80}});
  commands.emplace_back(DrawCommand::Timer{600, 300.0F});
  for (const bool enemy : {false, true}) {
    DrawCommand::TeamRoster roster;
    roster.x = enemy ? 1048 : 0;
    roster.y = 32;
    roster.width = 280;
    roster.height = 768;
    roster.enemy = enemy;
    for (std::size_t i = 0; i < 12; ++i) roster.rows.push_back(roster_row(i + (enemy ? 12 : 0)));
    commands.emplace_back(std::move(roster));
  }
  return commands;
}

cu::DisplayOptions rosters_layout() {
  cu::DisplayOptions options;
  options.show_team_rosters = true;
  options.show_stats_panel = false;
  return options;
}

// An ImGui frame with a draw list that each round starts empty.
struct Painter : qh_bench::FreshDrawList {
  Painter() : FreshDrawList(1600.0F, 900.0F) {}
};

class FrameRun {
 public:
  explicit FrameRun(const mr::DrawCommandList& list) : commands(list) {}

  const mr::DrawCommandList& commands;
  cu::DisplayOptions options = rosters_layout();
  cu::FontResolver fonts;
  cu::ImGuiTextMeasurer measurer{fonts};
  cu::ShapeList shapes;
  cu::FrameScratch scratch;
  cu::FrameDrawResult result;
  cu::CanvasPlacement placement = cu::fitted_placement({0, 0}, 1600, 900, options);
  double time = 0.0;

  void draw(ImDrawList* list) {
    cu::FrameView view;
    view.commands = commands;
    view.options = &options;
    view.grid_style = cu::renderer_grid_style;
    const cu::PaintContext ctx{&measurer, time += 1.0 / 60.0, nullptr};
    shapes.clear();
    cu::draw_frame(view, ctx, placement.canvas, placement, shapes, scratch, result);
    cu::submit(shapes, list, fonts);
  }
};

void BM_FrameAgainstSubmittingItsShapes(benchmark::State& state) {
  Painter painter;
  const mr::DrawCommandList commands = busy_frame();
  FrameRun run(commands);
  run.draw(painter.fresh());
  const cu::ShapeList shapes = run.shapes;
  state.counters["commands"] = static_cast<double>(commands.size());
  state.counters["shapes"] = static_cast<double>(shapes.size());
  qh_bench::interleaved(
      state, 20, [&] { run.draw(painter.fresh()); }, [&] { cu::submit(shapes, painter.fresh(), run.fonts); });
}
BENCHMARK(BM_FrameAgainstSubmittingItsShapes)->Unit(benchmark::kMillisecond);

void BM_FrameAgainstTheCpuCanvas(benchmark::State& state) {
  Painter painter;
  const mr::DrawCommandList commands = busy_frame();
  FrameRun run(commands);
  mr::FrameCanvas canvas(std::nullopt, mr::FontSet{}, mr::PanelLayout::BothPanels);
  mr::RgbImage picture;
  qh_bench::interleaved(
      state, 5, [&] { run.draw(painter.fresh()); }, [&] { mr::video::draw_on_canvas(canvas, commands, picture); });
}
BENCHMARK(BM_FrameAgainstTheCpuCanvas)->Unit(benchmark::kMillisecond);

// Heap allocations of a frame whose buffers are warm; text shapes keep their bytes in the list's buffer.
// Argument 1 leaves the top bar and the rosters out, to tell their texts apart.
void BM_SteadyFrameAllocations(benchmark::State& state) {
  Painter painter;
  mr::DrawCommandList commands = busy_frame();
  if (state.range(0) == 1) commands.erase(commands.end() - 4, commands.end());
  FrameRun run(commands);
  for (int i = 0; i < 3; ++i) run.draw(painter.fresh());
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    ImDrawList* list = painter.fresh();
    const std::uint64_t before = qh_bench::thread_allocations();
    run.draw(list);
    allocations += qh_bench::thread_allocations() - before;
  }
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SteadyFrameAllocations)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A paused frame whose one consumable zone pulses: the window repaints it continuously.
void BM_IdleFrameWithAPulsingZone(benchmark::State& state) {
  Painter painter;
  mr::DrawCommandList commands;
  commands.emplace_back(DrawCommand::ConsumableRange{{384, 384}, 3, 90, 0.4F, {120, 220, 255}, 1});
  FrameRun run(commands);
  for (auto _ : state) run.draw(painter.fresh());
}
BENCHMARK(BM_IdleFrameWithAPulsingZone)->Unit(benchmark::kMicrosecond);

}  // namespace
