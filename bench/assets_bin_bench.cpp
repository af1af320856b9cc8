// The prototype database: parsing a container of 500,000 path entries against one loop that reads each
// entry's fields once, and the path look-up against a plain suffix compare over the same paths.
#include "dovuzeruro/data/assets_bin.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dovuzeruro::data;
using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::size_t kEntries = 500'000;
constexpr std::size_t kFolders = 1'000;

// Folders "content/dir_NNNN" below one root entry, files spread over them; no prototypes.
const Bytes& container() {
  static const Bytes bytes = [] {
    std::vector<std::pair<std::uint64_t, std::string>> entries;  // parent id, name
    entries.emplace_back(0, "content");
    for (std::size_t f = 0; f < kFolders; ++f) entries.emplace_back(1, fmt::format("dir_{:04}", f));
    while (entries.size() < kEntries) {
      const std::size_t i = entries.size();
      entries.emplace_back(2 + i % kFolders, fmt::format("part_{:07}.visual", i));
    }
    const std::size_t table = 112;
    std::size_t names = table + 32 * entries.size();
    Bytes b(names, 0);
    put(b, 0, AssetsBin::kMagic, 4);
    put(b, 4, AssetsBin::kVersion, 4);
    put(b, 80, entries.size(), 4);
    put(b, 88, table - 80, 8);
    put(b, 104, b.size() - 16, 8);  // no databases: the table is empty, its offset anywhere
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::size_t p = table + 32 * i;
      const auto& [parent, name] = entries[i];
      put(b, p, i + 1, 8);
      put(b, p + 8, parent, 8);
      put(b, p + 16, name.size() + 1, 4);
      put(b, p + 24, b.size() - (p + 16), 8);
      b.insert(b.end(), name.begin(), name.end());
      b.push_back(0);
    }
    return b;
  }();
  return bytes;
}

void BM_ParseAssetsBin(benchmark::State& state) {
  const Bytes& bytes = container();
  for (auto _ : state) {
    auto bin = AssetsBin::parse(bytes);
    benchmark::DoNotOptimize(bin->path_entries().data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ParseAssetsBin)->Unit(benchmark::kMillisecond);

// The baseline: every entry's ids and name read once into a list of the same shape.
void BM_ReadEachPathEntryOnce(benchmark::State& state) {
  const Bytes& bytes = container();
  for (auto _ : state) {
    std::vector<PathEntry> out;
    out.reserve(kEntries);
    for (std::size_t i = 0; i < kEntries; ++i) {
      const std::uint8_t* p = bytes.data() + 112 + 32 * i;
      PathEntry e;
      std::memcpy(&e.self_id, p, 8);
      std::memcpy(&e.parent_id, p + 8, 8);
      std::uint32_t size;
      std::uint64_t offset;
      std::memcpy(&size, p + 16, 4);
      std::memcpy(&offset, p + 24, 8);
      e.name.assign(reinterpret_cast<const char*>(p + 16 + offset), size - 1);
      out.push_back(std::move(e));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ReadEachPathEntryOnce)->Unit(benchmark::kMillisecond);

// A query for the last file: every entry is looked at.
const std::string kQuery = fmt::format("dir_{:04}/part_{:07}.visual", (kEntries - 1) % kFolders, kEntries - 1);

void BM_FindPathEntry(benchmark::State& state) {
  const auto bin = AssetsBin::parse(container()).value();
  const auto index = bin.build_path_id_index();
  for (auto _ : state) {
    auto found = bin.find_path_entry(kQuery, index);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindPathEntry)->Unit(benchmark::kMillisecond);

// The baseline: a suffix compare of every entry's own name with the query's file name.
void BM_SuffixCompareOverNames(benchmark::State& state) {
  const auto bin = AssetsBin::parse(container()).value();
  const std::string_view name = std::string_view(kQuery).substr(kQuery.rfind('/') + 1);
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const auto& e : bin.path_entries()) hits += std::string_view(e.name).ends_with(name);
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_SuffixCompareOverNames)->Unit(benchmark::kMillisecond);

}  // namespace
