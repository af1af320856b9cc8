// One pass of the dock widget without tab bodies: the main dock's 8 tabs in 2 areas, alone and with two
// nested docks drawn as bodies (the shell's per-frame dock work).

#include "headless_imgui.hpp"
#include "quillhaven/app/dock/widget_impl.hpp"
#include "quillhaven/state/dock/ops.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

namespace {

using namespace quillhaven::app::dock;
using namespace quillhaven::state::dock;

// Times one drawing pass of a dock layout inside a headless ImGui frame. A shared template builds
// the layout and the viewer, warms them up, then times the pass alone, with the frame's start and
// end left out of the clock. The viewer type decides the load: one draws nothing in its bodies,
// the other draws further docks there and gives those the empty viewer.
class EmptyBodies final : public TabViewer<int> {
 public:
  std::string title(int& tab) override { return "Tab number " + std::to_string(tab); }
  std::uint64_t id(const int& tab) override { return static_cast<std::uint64_t>(tab); }
  void ui(int&) override {}
  bool closeable(const int& tab) override { return tab % 2 == 0; }
  void header_drawn(const int& tab, const Rect& rect) override { benchmark::DoNotOptimize(rect.min.x + tab); }
};

// Its bodies are nested docks of three tabs each.
class NestedBodies final : public TabViewer<int> {
 public:
  std::string title(int& tab) override { return "Tab number " + std::to_string(tab); }
  void ui(int& tab) override {
    // Only tabs 0 and 1 have an entry in the two-element array; leaving before PushID also keeps
    // the push and pop balanced.
    if (tab > 1) return;
    // Both nested docks use the id "nested", so the tab number on the ID stack tells them apart.
    ImGui::PushID(tab);
    DockOptions options;
    options.id = "nested";
    show_dock(nested[tab], inner, options);
    ImGui::PopID();
  }
  DockLayout<int> nested[2] = {new_layout<int>({10, 11, 12}), new_layout<int>({20, 21, 22})};
  EmptyBodies inner;
};

DockLayout<int> eight_in_two_areas() {
  DockLayout<int> layout = new_layout<int>({0, 1, 2, 3, 4, 5, 6, 7});
  // The later steps address nodes 1 and 2, which exist only once the split is done.
  split_leaf(layout, {SurfaceIndex{0}, NodeIndex{0}}, SplitSide::Right, {SurfaceIndex{0}, NodeIndex{0}, TabIndex{7}});
  move_tab_to_leaf(layout, {SurfaceIndex{0}, NodeIndex{1}, TabIndex{1}}, {SurfaceIndex{0}, NodeIndex{2}});
  set_active(layout, {SurfaceIndex{0}, NodeIndex{2}, TabIndex{1}});
  return layout;
}

template <class Viewer>
void run_passes(benchmark::State& state) {
  // Comes first because GetIO needs a current ImGui context.
  qh_test::HeadlessImGui gui(1280.0F, 800.0F);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = {640.0F, 400.0F};

  DockLayout<int> layout = eight_in_two_areas();
  Viewer viewer;
  auto pass = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    benchmark::DoNotOptimize(show_dock(layout, viewer));
    ImGui::End();
  };
  // Untimed passes let first-use work, such as creating the host window, happen before measuring.
  for (int warm = 0; warm < 3; ++warm) {
    ImGui::NewFrame();
    pass();
    ImGui::EndFrame();
  }
  for (auto _ : state) {
    // NewFrame and EndFrame must enclose each pass, but their cost is kept out of the result.
    state.PauseTiming();
    ImGui::NewFrame();
    state.ResumeTiming();
    pass();
    state.PauseTiming();
    ImGui::EndFrame();
    state.ResumeTiming();
  }
}

void BM_DockPass8Tabs2Areas(benchmark::State& state) { run_passes<EmptyBodies>(state); }
BENCHMARK(BM_DockPass8Tabs2Areas)->Unit(benchmark::kMicrosecond);

void BM_DockPassWithTwoNestedDocks(benchmark::State& state) { run_passes<NestedBodies>(state); }
BENCHMARK(BM_DockPassWithTwoNestedDocks)->Unit(benchmark::kMicrosecond);

}  // namespace
