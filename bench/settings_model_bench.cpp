// The per-frame model work of the mod manager tab and the Discord section: the table's rows of 2,000 mods
// under a filter, and the video folder summary of 1,000 entries. Each should stay well under 2 ms.
#include "krev_core/temp_dir.hpp"
#include "quillhaven/ui/mod_manager/mod_manager.hpp"
#include "quillhaven/ui/settings/integrations/settings_integrations.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

namespace mods = quillhaven::state::tabs::mods;

// Builds 4 groups of 5 categories with 100 mods each, 2,000 in all.
std::vector<mods::CategoryGroup> catalogue() {
  std::vector<mods::CategoryGroup> groups;
  for (int g = 0; g < 4; ++g) {
    std::vector<mods::ModManagerCategory> categories;
    for (int c = 0; c < 5; ++c) {
      mods::ModManagerCategory category{"Category", true, {}};
      for (int m = 0; m < 100; ++m) {
        mods::ModInfo mod;
        // The number is unique across the catalogue, since c * 100 + m stays below 500: group 2,
        // category 3, mod 19 gives 2319.
        mod.meta.name = "Minimap Überarbeitung " + std::to_string(g * 1000 + c * 100 + m);
        mod.meta.author = "Zoë Author " + std::to_string(m);
        // Each mod sits behind its own shared lock, so code that walks the rows has to go through
        // 2,000 of them.
        category.mods.push_back(quillhaven::util::threads::make_shared_locked(std::move(mod)));
      }
      categories.push_back(std::move(category));
    }
    groups.emplace_back("Group", std::move(categories));
  }
  return groups;
}

void BM_ModRowsFiltered(benchmark::State& state) {
  const auto groups = catalogue();
  // The filter is in capitals while the names hold "Über", and Ü takes two bytes in UTF-8, so the
  // comparison is not over plain ASCII.
  for (auto _ : state) benchmark::DoNotOptimize(quillhaven::ui::mod_manager::visible_mod_rows(groups, "ÜBER 19"));
}
BENCHMARK(BM_ModRowsFiltered)->Unit(benchmark::kMicrosecond);

void BM_ModRowsUnfiltered(benchmark::State& state) {
  // Built before the loop, so the cost of making the catalogue stays out of the timing.
  const auto groups = catalogue();
  for (auto _ : state) benchmark::DoNotOptimize(quillhaven::ui::mod_manager::visible_mod_rows(groups, ""));
}
BENCHMARK(BM_ModRowsUnfiltered)->Unit(benchmark::kMicrosecond);

void BM_VideoFolderSummary(benchmark::State& state) {
  krev_core::TempDir dir;
  // Each temporary stream creates an empty file and closes it at once. Even numbers become .mp4
  // and odd ones .txt, 500 of each.
  for (int i = 0; i < 1000; ++i) std::ofstream(dir.path() / (std::to_string(i) + (i % 2 == 0 ? ".mp4" : ".txt")));
  for (auto _ : state)
    benchmark::DoNotOptimize(quillhaven::ui::settings::integrations::summarize_video_folder(dir.path()));
}
BENCHMARK(BM_VideoFolderSummary)->Unit(benchmark::kMicrosecond);

}  // namespace
