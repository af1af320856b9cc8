// The build dump of a synthetic 20,000-file installation against its baseline: hashing every file and writing
// each distinct content once (with the fsync a store that survives a crash needs, and without). A second dump
// into the same store must write nothing. Run with --benchmark_enable_random_interleaving=true and
// repetitions; TMPDIR picks the disk (a tmpfs such as /dev/shm takes the disk's sync cost out). The dump and
// the plain writes also run in interleaved rounds, whose median ratio a busy machine moves less.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <unordered_set>
#include <vector>

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/dump/build_dump.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "support/interleaved.hpp"
#include "support/plain_write.hpp"

namespace {

namespace fs = std::filesystem;
namespace dump = krev_data_mgr::dump;

constexpr std::size_t kFiles = 20'000;

std::vector<std::uint8_t> random_bytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t value = random();
    std::memcpy(bytes.data() + i, &value, 8);
  }
  return bytes;
}

// Files spread over the dumped folders, 600 of them as map files, with one file in ten a copy of another's
// bytes (fonts and icons repeat across folders in a real installation). Sizes from 1 to 32 KiB.
struct Installation {
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::shared_ptr<const dovuzeruro::data::FileSystem> fs;

  Installation() {
    std::mt19937 random(7);
    std::vector<const std::vector<std::uint8_t>*> made;
    files["/content/GameParams.data"] = random_bytes(4096, 1);
    files["/scripts/entities.xml"] = random_bytes(2048, 2);
    for (std::size_t i = 0; i < 200; ++i) {
      for (const char* name : {"minimap.png", "minimap_water.png", "space.settings"}) {
        files["/spaces/" + std::to_string(i) + "_map/" + name] = random_bytes(1024 + random() % 32768, 10 + i * 3);
      }
    }
    for (std::size_t i = 0; files.size() < kFiles; ++i) {
      const std::string_view folder = dump::DUMP_DIRECTORIES[i % dump::DUMP_DIRECTORIES.size()];
      const std::string path = "/" + std::string(folder) + "/sub" + std::to_string(i % 37) + "/f" + std::to_string(i);
      if (i % 10 == 9 && !made.empty()) {
        files[path] = *made[random() % made.size()];
      } else {
        made.push_back(&(files[path] = random_bytes(1024 + random() % 32768, 100'000 + i)));
      }
    }
    fs = std::make_shared<dovuzeruro::data::MemoryFs>(files);
  }
};

const Installation& installation() {
  static const Installation made;
  return made;
}

class NullBuffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

dump::DumpServices services() {
  static NullBuffer buffer;
  static std::ostream discard(&buffer);
  dump::DumpServices out;
  out.open_game_vfs = [](const fs::path&,
                         std::uint32_t) -> std::expected<dovuzeruro::data::VirtualPath, krev_core::ErrorReport> {
    return dovuzeruro::data::VirtualPath(installation().fs);
  };
  out.constants =
      []() -> std::expected<std::unique_ptr<krev_data_mgr::constants::ConstantsSource>, krev_core::ErrorReport> {
    return std::unexpected(krev_core::ErrorReport("no constants in this benchmark"));
  };
  out.diagnostics = &discard;
  out.maintenance = nullptr;
  return out;
}

std::int64_t total_bytes() {
  std::int64_t total = 0;
  for (const auto& [path, bytes] : installation().files) total += static_cast<std::int64_t>(bytes.size());
  return total;
}

void run_dump(benchmark::State& state, const fs::path& game, const fs::path& cache) {
  const auto dumped = dump::dump_build(game, 123, "14.1.0", cache, nullptr, false, services());
  if (!dumped) state.SkipWithError(dumped.error().to_string().c_str());
}

void BM_DumpNewBuild(benchmark::State& state) {
  (void)installation();
  krev_core::TempDir game("dump-bench-game");
  krev_core::TempDir dir("dump-bench");
  const fs::path cache = dir.path() / "cache";
  for (auto _ : state) {
    run_dump(state, game.path(), cache);
    state.PauseTiming();
    fs::remove_all(cache);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes());
}
BENCHMARK(BM_DumpNewBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// A second dump of the same build into a store that holds all its content; counts the objects it wrote.
void BM_DumpKnownContent(benchmark::State& state) {
  (void)installation();
  krev_core::TempDir game("dump-bench-game");
  krev_core::TempDir dir("dump-bench");
  const fs::path cache = dir.path() / "cache";
  run_dump(state, game.path(), cache);
  auto objects = [&] {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(cache / "common")) count += entry.is_regular_file();
    return count;
  };
  const std::size_t before = objects();
  const auto newest = [&] {
    fs::file_time_type latest{};
    for (const auto& entry : fs::recursive_directory_iterator(cache / "common"))
      if (entry.is_regular_file()) latest = std::max(latest, entry.last_write_time());
    return latest;
  };
  const auto stamp = newest();
  double written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(cache / "14.1.0_123");
    state.ResumeTiming();
    run_dump(state, game.path(), cache);
    state.PauseTiming();
    if (objects() != before || newest() != stamp) written += 1;
    state.ResumeTiming();
  }
  state.counters["dumps_that_wrote_objects"] = written;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes());
}
BENCHMARK(BM_DumpKnownContent)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: every file hashed, each distinct content written once under its hash into `root`.
void hash_and_write_once(const fs::path& root, bool durable) {
  fs::create_directories(root);
  std::unordered_set<std::string> seen;
  for (const auto& [path, bytes] : installation().files) {
    std::string hash = krev_data_mgr::content_hash(std::as_bytes(std::span(bytes)));
    if (!seen.insert(hash).second) continue;
    qh_bench::plain_write(root / hash, bytes, durable);
  }
}

void hash_and_write(benchmark::State& state, bool durable) {
  (void)installation();
  krev_core::TempDir dir("dump-bench");
  const fs::path root = dir.path() / "plain";
  for (auto _ : state) {
    hash_and_write_once(root, durable);
    state.PauseTiming();
    fs::remove_all(root);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes());
}

// The floor of a store that a crash never leaves with a torn object under its name: each new object written
// and synced under a temporary name in its shard folder, then renamed.
void BM_HashPlusAtomicDurableWrite(benchmark::State& state) {
  (void)installation();
  krev_core::TempDir dir("dump-bench");
  const fs::path root = dir.path() / "plain";
  for (auto _ : state) {
    std::unordered_set<std::string> seen;
    for (const auto& [path, bytes] : installation().files) {
      std::string hash = krev_data_mgr::content_hash(std::as_bytes(std::span(bytes)));
      if (!seen.insert(hash).second) continue;
      const fs::path shard = root / hash.substr(0, 2);
      fs::create_directories(shard);
      const std::string temp = (shard / ("." + hash + ".tmp")).string();
      const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
      ::fsync(fd);
      ::close(fd);
      ::rename(temp.c_str(), (shard / hash.substr(2)).c_str());
    }
    state.PauseTiming();
    fs::remove_all(root);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes());
}
BENCHMARK(BM_HashPlusAtomicDurableWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HashPlusDurableWrite(benchmark::State& state) { hash_and_write(state, true); }
BENCHMARK(BM_HashPlusDurableWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HashPlusPlainWrite(benchmark::State& state) { hash_and_write(state, false); }
BENCHMARK(BM_HashPlusPlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// A round is one dump into an empty store and one plain hash and write of the same files.
void BM_NewBuildDumpAgainstPlainWrite(benchmark::State& state) {
  (void)installation();
  krev_core::TempDir game("dump-bench-game");
  krev_core::TempDir dir("dump-bench");
  const fs::path cache = dir.path() / "cache";
  const fs::path plain = dir.path() / "plain";
  qh_bench::interleaved(
      state, 1, [&] { run_dump(state, game.path(), cache); }, [&] { hash_and_write_once(plain, false); },
      [&] {
        fs::remove_all(cache);
        fs::remove_all(plain);
      });
}
BENCHMARK(BM_NewBuildDumpAgainstPlainWrite)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a dump that writes nothing.
void BM_HashOnly(benchmark::State& state) {
  (void)installation();
  for (auto _ : state) {
    for (const auto& [path, bytes] : installation().files)
      benchmark::DoNotOptimize(krev_data_mgr::content_hash(std::as_bytes(std::span(bytes))));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes());
}
BENCHMARK(BM_HashOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
