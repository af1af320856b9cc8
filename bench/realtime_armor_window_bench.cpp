// The realtime armor viewer's window on frames where nothing changes: the whole callback (the viewer's
// update, the side panel and the central area; the armor view is left out, it is the GPU's), and the
// window's own layout alone. Neither allocates in a steady frame.
#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/replay/realtime_armor_viewer/window_panels.hpp"

#include "headless_imgui.hpp"
#include "support/allocation_counter.hpp"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

namespace aux = quillhaven::replay::aux_windows;
namespace rav = quillhaven::replay::realtime_armor_viewer;
namespace rw = quillhaven::replay::window;

// A viewer whose model is shown and whose bridge has nothing new.
rav::RealtimeArmorHandle idle_viewer() {
  auto sizes = std::make_shared<aux::cfg::Guarded<aux::cfg::WindowSizes>>();
  sizes->set({{aux::cfg::WindowKind::ArmorViewer, {std::array{900.0F, 700.0F}, std::array{40.0F, 30.0F}, false, false}},
              {aux::cfg::WindowKind::Main, {std::array{1280.0F, 900.0F}, std::nullopt, false, false}}});
  auto viewer = quillhaven::util::threads::make_shared_locked(
      aux::create_realtime_armor_viewer({std::nullopt, "Yamato", "captain_k", nullptr, 1, {}}, {}, sizes));
  // The viewer is shared behind a lock, so even this setup goes through with().
  viewer->with([](rav::RealtimeArmorViewer& v) {
    // Both the flag and the pane's loaded value are set by hand, so the viewer counts as showing a
    // ship although no mesh is ever put in the pane.
    v.ship_loaded = true;
    v.pane.loaded.emplace();
    rw::ArmorBridge bridge;
    // The id matches the first roster entry, on team 0; the second entry gives the roster a ship
    // on team 1.
    bridge.ship = rav::EntityId{1};
    bridge.roster.push_back({std::nullopt, "captain_k", "Yamato", nullptr, 0, rav::EntityId{1}});
    bridge.roster.push_back({std::nullopt, "enemy", "Iowa", nullptr, 1, rav::EntityId{2}});
    // An empty history rather than a null one: the bridge has a log, but it holds no hits to
    // group.
    bridge.ship_hits = std::make_shared<const rw::ShipHitHistory>();
    v.bridge = quillhaven::util::threads::make_shared_locked(std::move(bridge));
  });
  return viewer;
}

// Returns the total over the measured frames, not the average: one allocation in 10,000 frames
// shows as 0.0001 in the counter but returns 1, so the callers' test against zero still catches
// it.
std::uint64_t count_frames(benchmark::State& state, qh_test::HeadlessImGui& gui, const std::function<void()>& draw) {
  // Runs before the counting starts, so buffers that grow on first use and are then kept do not
  // count against the steady frames.
  for (int warm = 0; warm < 3; ++warm) gui.frame(draw);
  std::uint64_t allocated = 0;
  for (auto _ : state) {
    // Read right around the frame, so the count takes in ImGui's own work as well as the draw
    // callback.
    const std::uint64_t before = qh_bench::thread_allocations();
    gui.frame(draw);
    allocated += qh_bench::thread_allocations() - before;
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
  return allocated;
}

void BM_IdleRealtimeArmorWindowFrame(benchmark::State& state) {
  qh_test::HeadlessImGui gui(1280, 900);
  const auto viewer = idle_viewer();
  const auto window = aux::armor_viewer_window(viewer);
  // Both callbacks do nothing, which keeps GPU drawing out of the measured frame.
  const auto step = aux::armor_window_step([](rav::RealtimeArmorViewer&) {}, [] {});
  // Captures by reference: step and window have to outlive the count_frames call below.
  const std::function<void()> draw = [&] { step(window); };
  if (count_frames(state, gui, draw) != 0) state.SkipWithError("an idle window frame allocated");
}
BENCHMARK(BM_IdleRealtimeArmorWindowFrame)->Unit(benchmark::kMicrosecond);

void BM_IdleRealtimeArmorLayout(benchmark::State& state) {
  qh_test::HeadlessImGui gui(1280, 900);
  const auto viewer = idle_viewer();
  const std::function<void()> draw = [&] {
    // Has to come before Begin, as ImGui applies it to the next window begun; without it the
    // panel's width would not be fixed by the benchmark.
    ImGui::SetNextWindowSize(ImVec2(900, 700));
    ImGui::Begin("viewer");
    // The viewer's lock is held while the panel is drawn, and its callback does nothing.
    viewer->with([](rav::RealtimeArmorViewer& v) { rav::side_panel(v, [](rav::RealtimeArmorViewer&) {}); });
    ImGui::End();
  };
  if (count_frames(state, gui, draw) != 0) state.SkipWithError("an idle layout frame allocated");
}
BENCHMARK(BM_IdleRealtimeArmorLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
