// Building a dumped build's file tree against its baseline: inserting the same normalised paths into an
// unordered_map. The tree must stay within 3 times the baseline for 1,000,000 keys.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <unordered_map>

#include "krev_data_mgr/cas_vfs.hpp"

namespace {

// Keys shaped like a game's tree: a few top folders, nested subfolders, many files per leaf folder.
std::map<std::string, std::string> build_files(std::size_t count) {
  std::map<std::string, std::string> files;
  for (std::size_t i = 0; i < count; ++i) {
    const auto key = "content/top" + std::to_string(i % 7) + "/group" + std::to_string(i % 613) + "/sub" +
                     std::to_string(i % 29) + "/file" + std::to_string(i) + ".bin";
    files.emplace(key, "0123456789abcdef" + std::to_string(i % 10000));
  }
  return files;
}

void BM_CasVfsCollectEntries(benchmark::State& state) {
  const auto files = build_files(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto vfs = krev_data_mgr::CasVfs::collect_entries("/store", files);
    benchmark::DoNotOptimize(vfs.entries().size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CasVfsCollectEntries)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapInsertSamePaths(benchmark::State& state) {
  const auto files = build_files(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> map;
    map.reserve(files.size());
    for (const auto& [key, hash] : files) map.insert_or_assign("/" + key, hash);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnorderedMapInsertSamePaths)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
