// The export dialog's size estimate, asked every frame: a ship of 250 sub-models with its base textures
// and priced camouflage schemes. It must stay well under 10 µs and allocate nothing.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "dovuzeruro/export/export_size.hpp"
#include "support/allocation_counter.hpp"

namespace me = dovuzeruro::model_export;

namespace {

// 250 sub-models of four levels, 60 base textures, 12 schemes of 20 textures (a third shared).
me::ExportSizeModel ship() {
  std::vector<std::vector<me::LodStats>> sub_models;
  for (std::uint64_t n = 0; n < 250; ++n) {
    // Adding n makes the finest level differ between sub-models, while the three coarser levels
    // are equal in all of them.
    sub_models.push_back({{20'000 + n, 60'000}, {8'000, 24'000}, {2'000, 6'000}, {500, 1'500}});
  }
  me::ExportSizeModel::TextureMap base;
  for (int n = 0; n < 60; ++n) {
    base.emplace(fmt::format("content/gameplay/ships/part_{:02}_a.dds", n),
                 me::ResolutionList{{2048, 2048}, {1024, 1024}, {512, 512}, {256, 256}});
  }
  me::ExportSizeModel model(std::move(sub_models), std::move(base), 120'000, 360'000);
  for (std::uint64_t id = 0; id < 12; ++id) {
    me::TextureResolutions textures;
    for (int n = 0; n < 20; ++n) {
      // The common path leaves out the scheme's id, so all schemes share it. That holds for n = 0,
      // 3, ... 18, 7 of the 20 textures; the 12 schemes list 240 textures but just 7 + 12 * 13 =
      // 163 different paths.
      const auto path = n % 3 == 0 ? fmt::format("content/camo/common_{:02}.dds", n)
                                   : fmt::format("content/camo/scheme_{}_{:02}.dds", id, n);
      textures.emplace_back(path, me::ResolutionList{{1024, 1024}, {512, 512}});
    }
    model.set_scheme_textures({id}, std::move(textures));
  }
  return model;
}

me::ShipModelOptions options(bool schemes) {
  me::ShipModelOptions out;
  out.contents = me::ExportContents::MeshAndArmor;
  out.lod = 1;
  // The limit falls inside the base textures' list, which starts at 2048, but at the top of the
  // schemes' list, which starts at 1024.
  out.texture_request = me::TextureRequest::max_dimension(1024);
  if (schemes) {
    std::vector<me::CamoSchemeId> ids;
    // These ids must be among those that ship() gave textures to.
    for (std::uint64_t id = 0; id < 12; ++id) ids.push_back({id});
    out.camo = std::move(ids);
  }
  return out;
}

void estimate(benchmark::State& state, bool schemes) {
  const auto model = ship();
  const auto choice = options(schemes);
  // Read after the model and the choice are built, so that their own allocations don't count.
  const auto before = qh_bench::thread_allocations();
  for (auto _ : state) {
    auto figure = model.estimate(choice);
    benchmark::DoNotOptimize(figure);
  }
  // One allocation in any iteration is enough to turn the whole result into an error.
  if (qh_bench::thread_allocations() != before) state.SkipWithError("the estimate allocated");
}

void BM_EstimateBaseTextures(benchmark::State& state) { estimate(state, false); }
void BM_EstimateTwelveSchemes(benchmark::State& state) { estimate(state, true); }

BENCHMARK(BM_EstimateBaseTextures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EstimateTwelveSchemes)->Unit(benchmark::kMicrosecond);

}  // namespace
