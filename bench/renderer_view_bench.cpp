// The map view's per-frame cost with a painter that only walks the commands through the trail and range
// filter, and the filter alone. Allocations inside the filter are counted: it must make none.
#include "quillhaven/replay/view/draw_command_filter.hpp"
#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include "headless_imgui.hpp"
#include "support/allocation_counter.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

using namespace quillhaven;
using replay::window::DrawCommand;
using replay::window::DrawCommands;

std::string player(std::size_t i) { return "Player_Name_Number_" + std::to_string(i); }

// A battle frame: 24 ships with trails, health bars and some range circles; shells, torpedoes and smoke
// fill the rest up to `count`.
DrawCommands battle_frame(std::size_t count) {
  DrawCommands commands;
  commands.reserve(count);
  for (std::uint32_t ship = 0; ship < 24 && commands.size() + 8 <= count; ++ship) {
    DrawCommand::Trail trail;
    trail.player_name = player(ship);
    trail.entity_id = ship;
    trail.points.resize(60);
    commands.emplace_back(std::move(trail));
    for (std::uint8_t kind = 0; kind < 6; ++kind) {
      DrawCommand::RangeCircle range;
      range.entity_id = ship;
      range.kind = kind;
      range.player_name = player(ship);
      commands.emplace_back(std::move(range));
    }
    DrawCommand::ShipIcon icon;
    icon.entity_id = ship;
    icon.player_name = player(ship);
    icon.ship_name = "Some Ship Name";
    icon.icon_key = "Destroyer";
    icon.pos = {static_cast<float>(ship) * 30.0F, 400.0F};
    commands.emplace_back(std::move(icon));
  }
  while (commands.size() < count) {
    switch (commands.size() % 3) {
      case 0: commands.emplace_back(DrawCommand::ShellTracer{}); break;
      case 1: commands.emplace_back(DrawCommand::TorpedoDot{}); break;
      default: commands.emplace_back(DrawCommand::SmokePuff{});
    }
  }
  return commands;
}

void BM_MapDrawCommandFilter(benchmark::State& state) {
  // 10,000 commands, overrides for 100 entities and 20 hidden trails; the frame's trails are many ships'.
  DrawCommands commands = battle_frame(10'000);
  for (std::uint32_t i = 0; i < 300; ++i) {
    DrawCommand::Trail trail;
    trail.player_name = player(i % 40);
    trail.entity_id = i;
    commands[200 + i * 30] = DrawCommand(std::move(trail));
  }
  replay::view::MapDrawCommandFilter::HiddenTrails hidden;
  for (std::size_t i = 0; i < 20; ++i) hidden.insert(player(i * 2));
  replay::view::MapDrawCommandFilter::RangeOverrides overrides;
  for (std::uint32_t i = 0; i < 100; ++i) overrides[i * 2].at(i % 6) = true;
  replay::view::MapDrawCommandFilter filter;
  filter.update(hidden, overrides);
  replay::view::ShipIconSet ships;
  ships.assign(commands);

  std::uint64_t allocated = 0;
  std::size_t painted = 0;
  for (auto _ : state) {
    const std::uint64_t before = qh_bench::thread_allocations();
    filter.update(hidden, overrides);  // the map view hands the same choices every frame
    for (const DrawCommand& command : commands) painted += filter.paints(command, ships) ? 1 : 0;
    allocated += qh_bench::thread_allocations() - before;
  }
  benchmark::DoNotOptimize(painted);
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MapDrawCommandFilter)->Unit(benchmark::kMicrosecond);

// One GUI frame of a renderer window's map: range(0) commands; range(1) 1 = a new frame every GUI frame
// (playing), 0 = the same frame (paused).
void BM_MapView(benchmark::State& state) {
  qh_test::HeadlessImGui gui(1600.0F, 900.0F);
  replay::window::ReplayRendererWindow window;
  window.toasts = util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>();
  replay::view::MapViewPorts ports;
  std::size_t painted = 0;
  ports.paint_frame = [&](replay::view::MapFrame&, const replay::view::FramePaintRequest& request) {
    for (const DrawCommand& command : *request.commands) painted += request.paints(command) ? 1 : 0;
    return replay::view::FramePaintResult{};
  };
  ports.handle_zoom = [](replay::view::MapFrame&, replay::window::MapViewState&) { return false; };
  window.view_ports = std::make_shared<const replay::view::MapViewPorts>(std::move(ports));
  window.annotations->with([](replay::window::Annotations& view) {
    for (std::size_t i = 0; i < 5; ++i) view.trail_names.insert(player(i));
    view.range_overrides[3].main_battery = true;
  });
  replay::view::MapViewInputs inputs;
  inputs.is_loading = false;
  inputs.timeline_clock = 100.0F;
  inputs.end_clock = 1200.0F;

  const DrawCommands source = battle_frame(static_cast<std::size_t>(state.range(0)));
  const bool playing = state.range(1) != 0;
  const auto publish = [&] {
    replay::window::RendererFrame frame;
    frame.commands = source;
    window.shared->with([&](replay::window::RendererSharedState& s) { s.frame = std::move(frame); });
  };
  publish();
  const auto draw = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1600, 900});
    ImGui::Begin("renderer");
    benchmark::DoNotOptimize(replay::view::map_view(window, inputs));
    ImGui::End();
    ImGui::Render();
  };
  draw();
  for (auto _ : state) {
    if (playing) {
      state.PauseTiming();
      publish();
      state.ResumeTiming();
    }
    draw();
  }
  benchmark::DoNotOptimize(painted);
}
BENCHMARK(BM_MapView)->Args({5000, 0})->Args({5000, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
