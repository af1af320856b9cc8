// Capture-point layouts: the archive of 1,000 layouts written and read, and the same through cap_layouts.bin
// (the save includes the flush before the rename).
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "krev_core/temp_dir.hpp"
#include "krev_replay_insights/cap_layout/archive.hpp"

namespace {

using namespace krev_replay_insights::cap_layout;

// Builds the same database on each call, so the benchmarks below all work on equal data. Layout 7,
// for example, gets map 1, "Epicenter", mode 7 and six points.
CapLayoutDb thousand_layouts() {
  CapLayoutDb db;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    CapLayout layout;
    layout.map_id = i / 4;
    layout.scenario_config_id = i;
    layout.map_name = "spaces_map_" + std::to_string(i / 4);
    layout.scenario = (i % 2 == 0) ? "Domination" : "Epicenter";
    layout.game_mode = i % 12;
    // Three to six points by i % 4, so layouts differ in length. Point 4 of layout 7 lies at x =
    // 400 - 7 = 393, y = 350, and its last integer is 4 % 3 - 1 = 0; that field runs from -1 to 1.
    for (std::uint32_t p = 0; p < 3 + i % 4; ++p) {
      layout.points.push_back({p, 100.0F * static_cast<float>(p) - static_cast<float>(i), 50.0F * static_cast<float>(i),
                               120.0F, static_cast<std::uint8_t>(p % 6), static_cast<std::int64_t>(p % 3) - 1, true});
    }
    // Four layouts share each map id, so the scenario id, which is i itself, keeps the keys
    // distinct; the count of 1000 checked after reading back depends on it.
    db.put({layout.map_id, layout.scenario_config_id}, std::move(layout));
  }
  return db;
}

void BM_SerializeThousandLayouts(benchmark::State& state) {
  const auto db = thousand_layouts();
  for (auto _ : state) {
    auto bytes = serialize_set(db);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_SerializeThousandLayouts)->Unit(benchmark::kMillisecond);

void BM_DeserializeThousandLayouts(benchmark::State& state) {
  // Serialised once before the loop, so only the reading is timed.
  const auto bytes = serialize_set(thousand_layouts()).value();
  for (auto _ : state) {
    auto db = deserialize_set(bytes);
    // The result is tested before its length is read.
    if (!db || db->len() != 1000) throw std::runtime_error("archive did not read back");
    benchmark::DoNotOptimize(db);
  }
}
BENCHMARK(BM_DeserializeThousandLayouts)->Unit(benchmark::kMillisecond);

void BM_SaveThousandLayoutsToFile(benchmark::State& state) {
  const auto db = thousand_layouts();
  krev_core::TempDir dir("qh-bench");
  const auto path = dir.path() / "cap_layouts.bin";
  for (auto _ : state) {
    // The path stays the same, so every save after the first finds the previous file there.
    if (!db.save(path)) throw std::runtime_error("save failed");
  }
}
BENCHMARK(BM_SaveThousandLayoutsToFile)->Unit(benchmark::kMillisecond);

void BM_LoadThousandLayoutsFromFile(benchmark::State& state) {
  krev_core::TempDir dir("qh-bench");
  const auto path = dir.path() / "cap_layouts.bin";
  if (!thousand_layouts().save(path)) throw std::runtime_error("save failed");
  for (auto _ : state) {
    auto db = CapLayoutDb::load(path);
    benchmark::DoNotOptimize(db);
  }
}
BENCHMARK(BM_LoadThousandLayoutsFromFile)->Unit(benchmark::kMillisecond);

}  // namespace
