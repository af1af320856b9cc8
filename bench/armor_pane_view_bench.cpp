// One GUI frame of eight armor panes that each show a loaded ship with nothing to do: no input, no
// animation, no light indicator and a clean viewport, so no render (target: under 50 microseconds a frame
// for the panes).
#include "quillhaven/armor_viewer/pane_view.hpp"

#include "headless_imgui.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;
namespace qa = quillhaven::armor_viewer;

class NoScene final : public quillhaven::armor_common::ship_loading::PaneScene {
 public:
  void build_overlay_lines(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void rebuild_hull_meshes(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void draw_overlays(av::ArmorPane&) override {}
};

void BM_IdlePaneViews(benchmark::State& state) {
  qh_test::HeadlessImGui gui(1600, 900);
  std::vector<av::ArmorPane> panes;
  for (std::uint64_t id = 0; id < 8; ++id) {
    av::ArmorPane pane = av::ArmorPane::create(id, {});
    av::LoadedArmorShip ship;
    ship.name = "Ship " + std::to_string(id);
    ship.bounds_min = {-10, -2, -50};
    ship.bounds_max = {10, 8, 50};
    pane.loaded = std::move(ship);
    pane.viewport.needs_redraw = false;
    panes.push_back(std::move(pane));
  }
  NoScene scene;
  qa::PaneViewPorts ports;
  // The texture of the last render, as a clean viewport gives it.
  ports.render = [](quillhaven::viewport_3d::Viewport3d&, std::uint32_t, std::uint32_t) {
    return std::optional<std::uint32_t>(1);
  };
  ImGui::GetIO().MousePos = ImVec2(-1, -1);
  const auto draw = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1600, 900});
    ImGui::Begin("tab", nullptr, ImGuiWindowFlags_NoDecoration);
    for (auto& pane : panes) {
      ImGui::PushID(static_cast<int>(pane.id));
      ImGui::BeginChild("pane", {190, 400});
      quillhaven::armor_viewer::tab::ArmorPaneViewer viewer;
      viewer.gpu = &scene;
      qa::show_armor_pane(pane, viewer, ports);
      ImGui::EndChild();
      ImGui::PopID();
      ImGui::SameLine();
    }
    ImGui::End();
  };
  for (auto _ : state) {
    gui.frame(draw);
    benchmark::DoNotOptimize(panes.front().viewport.camera.yaw);
  }
}
BENCHMARK(BM_IdlePaneViews)->Unit(benchmark::kMicrosecond);

// The same frame with eight empty children: what the frame costs without the panes.
void BM_EmptyPaneChildren(benchmark::State& state) {
  qh_test::HeadlessImGui gui(1600, 900);
  const auto draw = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1600, 900});
    ImGui::Begin("tab", nullptr, ImGuiWindowFlags_NoDecoration);
    for (int id = 0; id < 8; ++id) {
      ImGui::PushID(id);
      ImGui::BeginChild("pane", {190, 400});
      ImGui::EndChild();
      ImGui::PopID();
      ImGui::SameLine();
    }
    ImGui::End();
  };
  for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_EmptyPaneChildren)->Unit(benchmark::kMicrosecond);

}  // namespace
