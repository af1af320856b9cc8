// One frame of the model export dialog with an unchanged choice, for a small and a large size model: the
// estimate comes from the cache, so both cost the same. The uncached rows estimate every frame, for
// comparison.
#include "quillhaven/armor_viewer/export_dialog/export_dialog.hpp"

#include "../components/dovuzeruro/tests/export/blank_ship_model.hpp"
#include "headless_imgui.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;
namespace me = dovuzeruro::model_export;

// `parts` mesh parts of three levels each, as many base textures, and 20 camouflages of which three are chosen
// and priced with `parts` textures each.
av::ExportDialog dialog_with(std::int64_t parts) {
  av::ExportDialog dialog;
  dialog.ship_name = "Ship";
  std::vector<std::vector<me::LodStats>> sub_models;
  me::ExportSizeModel::TextureMap base;
  for (std::int64_t i = 0; i < parts; ++i) {
    sub_models.push_back({{1000, 3000}, {500, 1500}, {100, 300}});
    base.emplace("base_" + std::to_string(i) + ".dds", me::ResolutionList{{2048, 2048}, {1024, 1024}, {512, 512}});
  }
  me::ExportSizeModel model(std::move(sub_models), std::move(base), 5000, 15000);
  av::LoadedExportShip ship;
  for (std::uint64_t id = 0; id < 20; ++id) {
    av::CamoEntry entry;
    entry.id = av::CamoSchemeId{id};
    entry.display_name = entry.camo_name = "Scheme " + std::to_string(id);
    entry.group = static_cast<std::uint8_t>(id % 4);
    ship.camos.push_back(std::move(entry));
    dialog.camo_rows[id % 4].push_back(id);
  }
  for (std::uint64_t id = 0; id < 3; ++id) {
    av::SchemeLadder ladder;
    for (std::int64_t i = 0; i < parts; ++i) {
      ladder.emplace_back("camo_" + std::to_string(id) + "_" + std::to_string(i) + ".dds",
                          me::ResolutionList{{2048, 2048}, {1024, 1024}});
    }
    model.set_scheme_textures(av::CamoSchemeId{id}, std::move(ladder));
    dialog.choices.camos.insert(av::CamoSchemeId{id});
  }
  ship.lod_count = 3;
  me::ShipModel blank = blank_ship::model(dovuzeruro::data::VirtualPath(nullptr));
  blank.textures = false;
  ship.model = std::make_shared<const me::ShipModel>(std::move(blank));
  dialog.load = std::move(ship);
  dialog.size_model = std::move(model);
  dialog.upgrade_options = {{"A_Hull", "A", {}}, {"B_Hull", "B", {}}};
  return dialog;
}

void frames(benchmark::State& state, bool cached) {
  qh_test::HeadlessImGui gui(1280, 800);
  av::ExportDialog dialog = dialog_with(state.range(0));
  ImGui::GetIO().MousePos = ImVec2(-1, -1);
  const auto draw = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::Begin("Export Ship Model", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    benchmark::DoNotOptimize(quillhaven::armor_viewer::export_dialog::export_dialog_body(dialog));
    ImGui::End();
  };
  for (int i = 0; i < 3; ++i) gui.frame(draw);
  if (!dialog.estimate_cache) state.SkipWithError("no estimate");
  for (auto _ : state) {
    if (!cached) dialog.estimate_cache.reset();
    gui.frame(draw);
  }
}

void BM_ExportDialogFrame(benchmark::State& state) { frames(state, true); }
void BM_ExportDialogFrameUncached(benchmark::State& state) { frames(state, false); }

BENCHMARK(BM_ExportDialogFrame)->Arg(4)->Arg(4000);
BENCHMARK(BM_ExportDialogFrameUncached)->Arg(4)->Arg(4000);

}  // namespace
