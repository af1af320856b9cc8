// Game archives: opening an installation's index and listing every path; reading packed files
// against zlib's own inflate and memcpy of the same bytes.
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/data/idx.hpp"

#include "../components/dovuzeruro/tests/data/idx_forge.hpp"
#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstring>
#include <random>

namespace {

namespace fs = std::filesystem;
using namespace dovuzeruro::data;

// Measures opening a game index, listing its paths in several ways, looking one path up, and
// reading packed files. Synthetic installations are written to temporary folders, which this type
// creates on construction and deletes with all their contents on destruction. They are kept in
// static storage and shared by the benchmarks, so the costly setup runs once and stays outside the
// timed loops. The listing runs compare with a bare copy of the path table, and the read runs with
// zlib on the same data.
struct TempInstall {
  fs::path root;
  TempInstall() {
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a mutable
    // string.
    std::string pattern = (fs::temp_directory_path() / "qh-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
  }
  ~TempInstall() { fs::remove_all(root); }
};

// An installation of `paths` one-byte files spread over 10 index files and folders 3 deep.
const TempInstall& many_paths_install(std::size_t paths) {
  // One installation per path count, kept until the program exits. A map reference stays valid
  // when other counts are added, and a filled slot is returned without writing any files.
  static std::map<std::size_t, std::unique_ptr<TempInstall>> cache;
  auto& slot = cache[paths];
  if (slot) return *slot;
  slot = std::make_unique<TempInstall>();
  idx_forge::Bytes pkg{'x'};
  for (int file = 0; file < 10; ++file) {
    idx_forge::Idx idx;
    // Deals the numbers out in turn: file 3 takes 3, 13, 23 and so on, so each path lands in
    // exactly one index, and 300000 paths give 30000 per index.
    for (std::size_t i = file; i < paths; i += 10) {
      // All entries share the single byte of the package. For i = 123 the path is
      // res3/dir123/sub30/file_0000123.xml, as 123 % 31 is 30.
      idx.entries.push_back({fmt::format("res{}/dir{:03}/sub{:02}/file_{:07}.xml", file, i % 997, i % 31, i), 0, 0,
                             idx_forge::crc({'x'}), 0, 1, 1});
    }
    idx_forge::write_file(slot->root / "bin/1/idx" / fmt::format("part{}.idx", file), idx.bytes());
  }
  idx_forge::write_file(slot->root / "res_packages/a.pkg", pkg);
  return *slot;
}

void BM_OpenIndexAndListEveryPath(benchmark::State& state) {
  const auto& install = many_paths_install(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto root = build_game_vfs(install.root, 1, true);
    const auto listing = root->walk_paths();
    benchmark::DoNotOptimize(listing.size());
  }
  // Counts paths rather than rounds, so the reported rate is paths per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenIndexAndListEveryPath)->Arg(300000)->Unit(benchmark::kMillisecond);

// The listing alone, over an index opened once.
void BM_ListEveryPathOfOpenIndex(benchmark::State& state) {
  const auto& install = many_paths_install(static_cast<std::size_t>(state.range(0)));
  // Opened before the loop, so the difference from the run above is the cost of opening.
  const auto root = build_game_vfs(install.root, 1, true).value();
  for (auto _ : state) benchmark::DoNotOptimize(root.walk_paths().size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListEveryPathOfOpenIndex)->Arg(300000)->Unit(benchmark::kMillisecond);

// The same with a handle (and an error slot) for every path.
void BM_OpenIndexAndWalkEveryHandle(benchmark::State& state) {
  const auto& install = many_paths_install(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto root = build_game_vfs(install.root, 1, true);
    std::size_t files = 0;
    // Adds 1 for an item that holds a path and 0 for an error.
    for (const auto& item : root->walk()) files += item.has_value();
    benchmark::DoNotOptimize(files);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenIndexAndWalkEveryHandle)->Arg(300000)->Unit(benchmark::kMillisecond);

// Listing one item at a time, as a lister that does not keep the whole list would.
void BM_OpenIndexAndVisitEveryPath(benchmark::State& state) {
  const auto& install = many_paths_install(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto root = build_game_vfs(install.root, 1, true);
    std::size_t files = 0;
    // The callback keeps nothing but a count, so no list of paths builds up here.
    root->walk_each([&](std::expected<VirtualPath, VfsError> item) { files += item.has_value(); });
    benchmark::DoNotOptimize(files);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenIndexAndVisitEveryPath)->Arg(300000)->Unit(benchmark::kMillisecond);

// The floor for listing: every path text of the opened index copied into a list of its own.
void BM_BareWalkOfPathTable(benchmark::State& state) {
  const auto& install = many_paths_install(static_cast<std::size_t>(state.range(0)));
  auto root = build_game_vfs(install.root, 1, true).value();
  // The table is a reference into the opened index, so root has to outlive it. The cast is
  // unchecked and relies on the file system behind root being an IdxVfs.
  const auto& table = static_cast<const IdxVfs&>(*root.fs()).paths();
  for (auto _ : state) {
    std::vector<std::string> all;
    // Ids are read from 1, leaving out id 0. The vector is not reserved, so its regrowth is part
    // of the measured floor.
    for (std::uint32_t id = 1; id < table.size(); ++id) all.emplace_back(table.get(id));
    benchmark::DoNotOptimize(all.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareWalkOfPathTable)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_OpenIndex(benchmark::State& state) {
  const auto& install = many_paths_install(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(build_game_vfs(install.root, 1, true));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenIndex)->Arg(300000)->Unit(benchmark::kMillisecond);

// The open, and the open with the listing, against the bare walk in interleaved rounds (ratio: subject
// over the walk).
void BM_IndexAgainstBareWalk(benchmark::State& state) {
  const auto& install = many_paths_install(300000);
  // Argument 0 times the open alone, 1 the open followed by the listing.
  const bool list = state.range(0) != 0;
  // A separate index, opened ahead of the rounds, feeds the baseline, so its walk does not pay for
  // opening.
  auto opened = build_game_vfs(install.root, 1, true).value();
  const auto& table = static_cast<const IdxVfs&>(*opened.fs()).paths();
  qh_bench::interleaved(
      state, 1,
      [&] {
        auto root = build_game_vfs(install.root, 1, true);
        if (list) benchmark::DoNotOptimize(root->walk_paths().size());
        benchmark::DoNotOptimize(root);
      },
      [&] {
        std::vector<std::string> all;
        for (std::uint32_t id = 1; id < table.size(); ++id) all.emplace_back(table.get(id));
        benchmark::DoNotOptimize(all.data());
      });
}
BENCHMARK(BM_IndexAgainstBareWalk)->ArgName("list")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LookUpPath(benchmark::State& state) {
  const auto& install = many_paths_install(300000);
  auto root = build_game_vfs(install.root, 1, true).value();
  // Must follow the pattern used when the installation was written, or the lookup would time a
  // miss. It yields /res3/dir123/sub30/file_0000123.xml, with res3 because 123 % 10 is 3.
  const auto path = fmt::format("/res3/dir{:03}/sub{:02}/file_{:07}.xml", 123 % 997, 123 % 31, 123);
  for (auto _ : state) benchmark::DoNotOptimize(root.fs()->exists(path));
}
BENCHMARK(BM_LookUpPath);

// 8 MiB of text-like data that deflates about 3:1, stored once and deflated once.
struct PackedPair {
  // Declared first and so destroyed last: the root path goes away before the folder it reads from
  // is deleted.
  TempInstall install;
  idx_forge::Bytes plain, deflated;
  std::optional<VirtualPath> root;
  PackedPair() {
    // A fixed seed gives the same text in each run, which keeps results comparable.
    std::mt19937 rng(7);
    const char* words[] = {"turret ", "bow ", "stern ", "0.25 ", "deck\n", "hull ", "battery ", "1024 "};
    // Whole words are appended, so the size can pass 8 MiB by up to 7 bytes; later code uses
    // plain.size(), not the constant.
    while (plain.size() < (8u << 20)) {
      const char* w = words[rng() % 8];
      plain.insert(plain.end(), w, w + std::strlen(w));
    }
    deflated = idx_forge::deflate(plain);
    idx_forge::Idx idx;
    // Both entries go into this one package, so it is written to disk after the second add.
    idx_forge::Bytes pkg;
    idx.add("stored.txt", pkg, plain, false);
    idx.add("deflated.txt", pkg, plain, true);
    idx_forge::write_file(install.root / "bin/1/idx/a.idx", idx.bytes());
    idx_forge::write_file(install.root / "res_packages/a.pkg", pkg);
    root = build_game_vfs(install.root, 1, true).value();
  }
};
const PackedPair& packed_pair() {
  // Built on first use and then shared by the three read benchmarks.
  static PackedPair pair;
  return pair;
}

void BM_ReadDeflatedEntry(benchmark::State& state) {
  const auto& pair = packed_pair();
  const auto file = pair.root->join("deflated.txt").value();
  for (auto _ : state) {
    // Opening is inside the loop, so its cost counts along with the inflating.
    auto reader = file.open_file();
    benchmark::DoNotOptimize(reader->content().data());
  }
  // Counts inflated bytes, not packed ones, so the rate compares directly with the zlib and stored
  // runs.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pair.plain.size()));
}
BENCHMARK(BM_ReadDeflatedEntry)->Unit(benchmark::kMillisecond);

// The reference: zlib inflating the same stream into a buffer of the known size.
void BM_ZlibUncompressSameBytes(benchmark::State& state) {
  const auto& pair = packed_pair();
  for (auto _ : state) {
    // Plain new[] leaves the bytes uninitialised; a vector or make_unique would add the cost of
    // zeroing 8 MiB to the reference.
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[pair.plain.size()]);
    // Holds the capacity going in and the written length coming out, so it is set again each
    // round.
    uLongf size = pair.plain.size();
    uncompress(out.get(), &size, pair.deflated.data(), pair.deflated.size());
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pair.plain.size()));
}
BENCHMARK(BM_ZlibUncompressSameBytes)->Unit(benchmark::kMillisecond);

void BM_ReadStoredEntryToEnd(benchmark::State& state) {
  const auto& pair = packed_pair();
  const auto file = pair.root->join("stored.txt").value();
  for (auto _ : state) {
    // A new buffer each round keeps its allocation in the measured time.
    std::vector<std::uint8_t> buffer;
    auto reader = file.open_file();
    benchmark::DoNotOptimize(reader->read_to_end(buffer));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pair.plain.size()));
}
BENCHMARK(BM_ReadStoredEntryToEnd)->Unit(benchmark::kMillisecond);

}  // namespace
