// The armor tab's cross-pane work of one frame with nothing asked of it: eight idle panes with a ship each,
// mirrored cameras and synchronised options on, and the stored defaults compared with the active pane.
// Part of the tab's budget of 50 microseconds a frame for eight idle panes.
#include "quillhaven/armor_viewer/tab/pane_dock.hpp"

#include <benchmark/benchmark.h>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;
namespace aw = quillhaven::armor_viewer::tab;

class NoScene final : public quillhaven::armor_common::ship_loading::PaneScene {
 public:
  void build_overlay_lines(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void rebuild_hull_meshes(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void draw_overlays(av::ArmorPane&) override {}
};

void BM_IdlePanesCoordination(benchmark::State& state) {
  av::ArmorViewerState viewer = av::ArmorViewerState::create();
  viewer.panes.clear();
  viewer.dock = quillhaven::state::dock::new_layout<av::PaneId>({0});
  for (av::PaneId id = 0; id < 8; ++id) {
    av::ArmorPane pane = av::ArmorPane::create(id, {});
    pane.loaded.emplace();
    // A ship's worth of material groups and hull parts, all shown.
    for (int zone = 0; zone < 12; ++zone) {
      for (int material = 0; material < 8; ++material)
        pane.group_visibility[{"Zone " + std::to_string(zone), "Material " + std::to_string(material)}] = true;
    }
    for (int part = 0; part < 40; ++part) pane.hull_part_visibility["Part " + std::to_string(part)] = true;
    viewer.panes.emplace(id, std::move(pane));
    if (id > 0) aw::split_off_pane(viewer.dock, id);
  }
  viewer.mirror_cameras = true;
  viewer.sync_options = true;
  quillhaven::state::armor_viewer::ArmorViewerDefaults stored;
  NoScene scene;
  aw::PaneCoordination with{
      scene,
      nullptr,
      {},
      {[&] { return stored; },
       [&](const quillhaven::state::armor_viewer::ArmorViewerDefaults& value) { stored = value; }},
      std::nullopt,
      nullptr};
  for (auto _ : state) {
    aw::ArmorPaneViewer record;
    aw::coordinate_panes(viewer, record, with);
    benchmark::DoNotOptimize(viewer.active_pane);
  }
}
BENCHMARK(BM_IdlePanesCoordination)->Unit(benchmark::kMicrosecond);

}  // namespace
