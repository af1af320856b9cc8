// The start-up orphan sweep over a store of 100,000 objects against its baseline, a plain walk of the same
// store (every shard listed, every entry's kind read). The sweep must stay within 1.5 times the walk.
// Run with --benchmark_enable_random_interleaving=true --benchmark_repetitions=N so the two alternate.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/dump/maintenance.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kObjects = 100'000;
constexpr std::size_t kBuilds = 4;

// Real content hashes, so the objects spread over the 256 shard folders as in a real store.
std::string object_name(std::size_t i) { return krev_data_mgr::content_hash(std::to_string(i)); }

// A cache of four builds naming every object, written once. Objects are empty files: the sweep reads
// names, never contents, and the disk is spared 100,000 blocks.
struct Cache {
  krev_core::TempDir dir{"qh-sweep-bench"};
  std::vector<std::string> orphans;

  Cache() {
    for (std::size_t i = 0; i < kObjects; ++i) {
      const std::string name = object_name(i);
      fs::create_directories(dir.path() / "common" / name.substr(0, 2));
      std::ofstream(dir.path() / "common" / name.substr(0, 2) / name.substr(2));
    }
    for (std::size_t b = 0; b < kBuilds; ++b) {
      krev_data_mgr::BuildMetadata metadata{"14.1.0", static_cast<std::uint32_t>(100 + b), true, {}, {}};
      for (std::size_t i = b; i < kObjects; i += kBuilds)
        metadata.files["content/folder" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".bin"] =
            object_name(i);
      const fs::path build = dir.path() / ("14.1.0_" + std::to_string(100 + b));
      fs::create_directories(build);
      (void)metadata.save(build / "metadata.toml");
    }
  }
};

Cache& cache() {
  static Cache shared;
  return shared;
}

void BM_OrphanSweep(benchmark::State& state) {
  const fs::path root = cache().dir.path();
  for (auto _ : state) {
    auto removed = krev_data_mgr::dump::collect_orphaned_objects(root);
    if (!removed || *removed != 0) state.SkipWithError("the sweep removed a live object or failed");
    benchmark::DoNotOptimize(removed);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kObjects));
}
BENCHMARK(BM_OrphanSweep)->Unit(benchmark::kMillisecond);

void BM_PlainStoreWalk(benchmark::State& state) {
  const fs::path store = cache().dir.path() / "common";
  for (auto _ : state) {
    std::size_t files = 0;
    for (const auto& shard : fs::directory_iterator(store)) {
      if (shard.is_symlink() || !shard.is_directory()) continue;
      for (const auto& object : fs::directory_iterator(shard.path()))
        if (!object.is_symlink() && !object.is_directory()) ++files;
    }
    if (files != kObjects) state.SkipWithError("the walk missed objects");
    benchmark::DoNotOptimize(files);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kObjects));
}
BENCHMARK(BM_PlainStoreWalk)->Unit(benchmark::kMillisecond);

}  // namespace
