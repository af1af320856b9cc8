// The armor tab's per-frame upkeep of its panes: with nothing pending, eight panes that each have a load,
// a level-of-detail and an upgrade job open should cost a few short lock operations (target: under
// 50 microseconds a frame).
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_common/ship_loading/upgrade_groups.hpp"
#include "support/allocation_counter.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;
namespace ui = quillhaven::util::ui_channel;

class NoScene final : public quillhaven::armor_common::ship_loading::PaneScene {
 public:
  void build_overlay_lines(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void rebuild_hull_meshes(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void draw_overlays(av::ArmorPane&) override {}
};

class NullGui final : public ui::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

void BM_IdlePanesPoll(benchmark::State& state) {
  av::ArmorViewerState viewer = av::ArmorViewerState::create();
  std::vector<av::PaneId> ids;
  std::vector<ui::UiSender<av::ShipLoadResult>> loads;
  std::vector<ui::UiSender<av::LodResult>> lods;
  std::vector<ui::UiSender<av::UpgradeResult>> upgrades;
  viewer.panes.clear();
  for (av::PaneId id = 0; id < 8; ++id) {
    av::ArmorPane pane = av::ArmorPane::create(id, {});
    auto [load, load_end] = ui::ui_channel<av::ShipLoadResult>();
    auto [lod, lod_end] = ui::ui_channel<av::LodResult>();
    auto [upgrade, upgrade_end] = ui::ui_channel<av::UpgradeResult>();
    pane.load_results.emplace(std::move(load_end));
    pane.lod_results.emplace(std::move(lod_end));
    pane.upgrade_results.emplace(std::move(upgrade_end));
    loads.push_back(std::move(load));
    lods.push_back(std::move(lod));
    upgrades.push_back(std::move(upgrade));
    viewer.panes.emplace(id, std::move(pane));
    ids.push_back(id);
  }
  viewer.dock = quillhaven::state::dock::new_layout<av::PaneId>(ids);
  NoScene scene;
  const ui::GuiHandle gui = std::make_shared<NullGui>();
  for (auto _ : state) {
    quillhaven::armor_common::ship_loading::poll_armor_pane_results(viewer, scene, gui);
    benchmark::DoNotOptimize(viewer.panes.size());
  }
}
BENCHMARK(BM_IdlePanesPoll);

// The per-group test behind the upgrade labels, over all ten groups of two configurations with long
// component names; the run fails if the test allocates.
void BM_UpgradeGroupDiffers(benchmark::State& state) {
  namespace sl = quillhaven::armor_common::ship_loading;
  using G = sl::ComponentGroup;
  const std::string prefix(40, 'P');
  sl::UpgradeComponents labelled;
  sl::UpgradeComponents reference;
  for (int g = 0; g < 10; ++g) {
    labelled[static_cast<G>(g)] = prefix + std::to_string(g);
    if (g % 3 != 0) reference[static_cast<G>(g)] = prefix + std::to_string(g % 2 == 0 ? g : g + 10);
  }
  const auto before = qh_bench::thread_allocations();
  int differing = 0;
  for (auto _ : state) {
    for (int g = 0; g < 10; ++g) differing += sl::upgrade_group_differs(labelled, reference, static_cast<G>(g)) ? 1 : 0;
    benchmark::DoNotOptimize(differing);
  }
  if (qh_bench::thread_allocations() != before) state.SkipWithError("the group test allocated");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10);
}
BENCHMARK(BM_UpgradeGroupDiffers);

}  // namespace
