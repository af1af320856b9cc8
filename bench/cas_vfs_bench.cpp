// Building a dumped build's file tree against its baseline: inserting the same normalised paths into an
// unordered_map. The tree must stay within 3 times the baseline for 1,000,000 keys. And reading one file of
// a dumped build through the tree against a plain open and read of its store object into a fresh buffer
// (run with --benchmark_enable_random_interleaving=true and repetitions), and the same pair in interleaved
// rounds: the tree's read must stay within 1.2 times the plain one at every size.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/cas_vfs.hpp"
#include "support/interleaved.hpp"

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

// A store holding one object of each benchmarked size, and the build that names them "file<size>".
struct Store {
  krev_core::TempDir dir{"cas-vfs-bench"};
  std::map<std::string, std::string> files;
  std::shared_ptr<const krev_data_mgr::CasVfs> vfs;

  Store() {
    std::mt19937 random(5);
    for (const std::int64_t size : {4 << 10, 256 << 10, 16 << 20}) {
      std::string bytes(static_cast<std::size_t>(size), '\0');
      for (auto& c : bytes) c = static_cast<char>(random());
      files["file" + std::to_string(size)] = krev_data_mgr::CasStore::put(dir.path(), bytes).value();
    }
    vfs = std::make_shared<const krev_data_mgr::CasVfs>(krev_data_mgr::CasVfs::collect_entries(dir.path(), files));
  }
};

const Store& store() {
  static const Store made;
  return made;
}

void BM_CasVfsReadFile(benchmark::State& state) {
  const std::string name = "/file" + std::to_string(state.range(0));
  for (auto _ : state) {
    auto reader = store().vfs->open_file(name);
    if (!reader || reader->content().size() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(reader->content().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CasVfsReadFile)->Arg(4 << 10)->Arg(256 << 10)->Arg(16 << 20)->UseRealTime();

// The plain read the tree's read is held against: open the object, read it whole into a fresh buffer.
bool plain_read(const char* object, std::size_t size) {
  const int fd = ::open(object, O_RDONLY | O_CLOEXEC);
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
  const bool read = fd >= 0 && ::read(fd, buffer.get(), size) == static_cast<ssize_t>(size);
  ::close(fd);
  benchmark::DoNotOptimize(buffer.get());
  return read;
}

void BM_PlainReadObject(benchmark::State& state) {
  const auto object = krev_data_mgr::CasStore::object_path(store().dir.path(),
                                                           store().files.at("file" + std::to_string(state.range(0))));
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    if (!plain_read(object->c_str(), size)) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PlainReadObject)->Arg(4 << 10)->Arg(256 << 10)->Arg(16 << 20)->UseRealTime();

bool tree_read(const krev_data_mgr::CasVfs& vfs, const std::string& name, std::size_t size) {
  auto reader = vfs.open_file(name);
  if (!reader) return false;
  benchmark::DoNotOptimize(reader->content().data());
  return reader->content().size() == size;
}

// Small objects take many calls to a round, so that a round outlasts the clock's resolution many times.
int reads_per_round(std::int64_t size) { return size <= (256 << 10) ? 64 : 2; }

void BM_CasVfsReadFileAgainstPlainRead(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string name = "/file" + std::to_string(size);
  const auto object = krev_data_mgr::CasStore::object_file(store().dir.path(), store().files.at(name.substr(1)));
  bool failed = false;
  qh_bench::interleaved(
      state, reads_per_round(state.range(0)), [&] { failed |= !tree_read(*store().vfs, name, size); },
      [&] { failed |= !plain_read(object->c_str(), size); });
  if (failed) state.SkipWithError("read failed");
}
BENCHMARK(BM_CasVfsReadFileAgainstPlainRead)->Arg(4 << 10)->Arg(256 << 10)->Arg(16 << 20)->UseRealTime();

// The first read of each file of a freshly opened build: every round reads through trees made for it.
void BM_CasVfsFirstReadAgainstPlainRead(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string name = "/file" + std::to_string(size);
  const auto object = krev_data_mgr::CasStore::object_file(store().dir.path(), store().files.at(name.substr(1)));
  const int per_round = reads_per_round(state.range(0));
  std::vector<krev_data_mgr::CasVfs> fresh;
  std::size_t next = 0;
  bool failed = false;
  qh_bench::interleaved(
      state, per_round, [&] { failed |= !tree_read(fresh[next++], name, size); },
      [&] { failed |= !plain_read(object->c_str(), size); },
      [&] {
        fresh.clear();
        for (int i = 0; i < per_round; ++i)
          fresh.push_back(krev_data_mgr::CasVfs::collect_entries(store().dir.path(), store().files));
        next = 0;
      });
  if (failed) state.SkipWithError("read failed");
}
BENCHMARK(BM_CasVfsFirstReadAgainstPlainRead)->Arg(4 << 10)->Arg(256 << 10)->Arg(16 << 20)->UseRealTime();

}  // namespace
