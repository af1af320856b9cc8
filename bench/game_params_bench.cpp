// Loading GameParams.data: our decode and extraction against CPython's own
// pickle.loads(zlib.decompress(data[::-1])) of the same file, and the cached load against both.
// Argument 0 is the sample installation's file (36 ships), 1 the large one (2,016 ships), so that
// the figures show how each step grows with the game.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/cache.hpp"
#include "dovuzeruro/game_params/decode.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"

// Passed on to posix_spawnp below, so that the python3 child runs with this process's environment.
extern char** environ;

namespace {

// The index is the benchmarks' argument: 0 for the sample file, 1 for the path held by
// QH_LARGE_GAME_PARAMS. file_bytes reads the files under the same numbers, so the order matters in
// both places.
const std::string kFiles[] = {(qh_test_paths::sample_dir() / "unpacked/content/GameParams.data").string(),
                              QH_LARGE_GAME_PARAMS};

const std::vector<std::uint8_t>& file_bytes(std::int64_t size) {
  // The first call reads both files, whichever one is asked for; later calls hand back a reference
  // to the bytes in memory. A file that can't be opened gives an empty vector here, not an error.
  static const std::vector<std::uint8_t> bytes[] = {
      [] {
        std::ifstream in(kFiles[0], std::ios::binary);
        return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}};
      }(),
      [] {
        std::ifstream in(kFiles[1], std::ios::binary);
        return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}};
      }()};
  // size must be 0 or 1, the two arguments that Sizes registers.
  return bytes[size];
}

// Registers two runs of a benchmark, shown as large:0 and large:1; state.range(0) is then the
// index for file_bytes and kFiles.
void Sizes(benchmark::internal::Benchmark* b) { b->ArgName("large")->Arg(0)->Arg(1); }

// The result goes out of scope inside the loop, so the time includes freeing it. The gap to
// BM_DeriveParamsKept is the cost of that freeing.
void BM_DeriveParams(benchmark::State& state) {
  for (auto _ : state) {
    auto params = dovuzeruro::game_params::unpickle_game_params(file_bytes(state.range(0)));
    benchmark::DoNotOptimize(params);
  }
}
BENCHMARK(BM_DeriveParams)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// As above without freeing the result: the program keeps the parameters for the whole run.
void BM_DeriveParamsKept(benchmark::State& state) {
  for (auto _ : state) {
    auto params = dovuzeruro::game_params::unpickle_game_params(file_bytes(state.range(0)));
    benchmark::DoNotOptimize(params);
    // The list moves into a temporary that dies at the end of its statement, so it is freed while
    // the clock stands still. Left to the end of the iteration, it would be freed after
    // ResumeTiming and counted.
    state.PauseTiming();
    if (params) std::vector<dovuzeruro::game_params::Param>(std::move(*params));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DeriveParamsKept)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// Stops at the decoded tree, with no extraction; destroying the tree is part of the time.
void BM_DecodeOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto root = dovuzeruro::game_params::decode_game_params_bytes(file_bytes(state.range(0)));
    benchmark::DoNotOptimize(root);
  }
}
BENCHMARK(BM_DecodeOnly)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_ExtractOnly(benchmark::State& state) {
  // Decoded once before the loop, which then times the step from tree to parameters alone. All
  // iterations share this one tree, so the extraction must leave it as it was.
  const auto root = dovuzeruro::game_params::decode_game_params_bytes(file_bytes(state.range(0)));
  for (auto _ : state) {
    auto load = dovuzeruro::game_params::params_from_root(**root);
    benchmark::DoNotOptimize(load);
  }
}
BENCHMARK(BM_ExtractOnly)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_CachedLoad(benchmark::State& state) {
  const auto params = dovuzeruro::game_params::unpickle_game_params(file_bytes(state.range(0)));
  // The cache is built in memory before the loop and only converted back inside it, so no file
  // access is in the figure; BM_CacheReadFile is the one that goes through a file.
  const auto cache = dovuzeruro::game_params::GameParamsCache::build(*params);
  for (auto _ : state) {
    auto back = dovuzeruro::game_params::GameParamsCache::validate(*cache);
    benchmark::DoNotOptimize(back);
  }
  state.counters["payload_bytes"] = static_cast<double>(cache->size());
}
BENCHMARK(BM_CachedLoad)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_CachedLoadKept(benchmark::State& state) {
  const auto params = dovuzeruro::game_params::unpickle_game_params(file_bytes(state.range(0)));
  const auto cache = dovuzeruro::game_params::GameParamsCache::build(*params);
  for (auto _ : state) {
    auto back = dovuzeruro::game_params::GameParamsCache::validate(*cache);
    benchmark::DoNotOptimize(back);
    state.PauseTiming();
    if (back) std::vector<dovuzeruro::game_params::Param>(std::move(*back));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CachedLoadKept)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// As the program drops a loaded list: each part freed on the thread that converted it.
void BM_CachedLoadReleased(benchmark::State& state) {
  const auto params = dovuzeruro::game_params::unpickle_game_params(file_bytes(state.range(0)));
  const auto cache = dovuzeruro::game_params::GameParamsCache::build(*params);
  for (auto _ : state) {
    auto back = dovuzeruro::game_params::GameParamsCache::validate(*cache);
    benchmark::DoNotOptimize(back);
    // The release is timed, so this is load plus drop. BM_CachedLoad leaves the drop to the list's
    // own destructor, and BM_CachedLoadKept keeps it off the clock.
    if (back) dovuzeruro::game_params::GameParamsCache::release(std::move(*back));
  }
}
BENCHMARK(BM_CachedLoadReleased)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// The provider built from the sample installation (parameters, entity definitions, look-ups)
// against what a start with a cache does instead of deriving the parameters: read the cache file and
// check and convert it.
void BM_ProviderFromVfs(benchmark::State& state) {
  auto builds = dovuzeruro::data::find_game_builds(qh_test_paths::sample_dir());
  // back() needs at least one element, so an empty list is turned away together with a failed
  // search.
  if (!builds || builds->empty()) {
    state.SkipWithError("no sample build");
    return;
  }
  auto vfs = dovuzeruro::data::build_game_vfs(qh_test_paths::sample_dir(), builds->back(), false);
  if (!vfs) {
    state.SkipWithError("sample build did not open");
    return;
  }
  for (auto _ : state) {
    auto provider = dovuzeruro::game_params::GameMetadataProvider::from_vfs(*vfs);
    benchmark::DoNotOptimize(provider);
  }
}
BENCHMARK(BM_ProviderFromVfs)->Unit(benchmark::kMicrosecond);

void BM_CacheReadFile(benchmark::State& state) {
  const auto params = dovuzeruro::game_params::unpickle_game_params(file_bytes(state.range(0)));
  // Declared outside the loop because the cache file lies in this folder and is read in all
  // iterations.
  krev_core::TempDir dir;
  const auto path = dovuzeruro::game_params::game_params_cache_path(dir.path(), 1);
  if (!dovuzeruro::game_params::GameParamsCache::write_file(path, *params)) {
    state.SkipWithError("cache not written");
    return;
  }
  for (auto _ : state) {
    auto back = dovuzeruro::game_params::GameParamsCache::read_file(path);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_CacheReadFile)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_CacheBuild(benchmark::State& state) {
  const auto params = dovuzeruro::game_params::unpickle_game_params(file_bytes(state.range(0)));
  for (auto _ : state) {
    auto bytes = dovuzeruro::game_params::GameParamsCache::build(*params);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_CacheBuild)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// CPython times its own loads in a loop; each benchmark iteration reports that mean.
double cpython_seconds_per_load(const std::string& file) {
  // pickle finds a class through its module's entry in sys.modules, so an empty GPData is planted
  // there first. The loop makes at least 5 loads, then goes on until 2 seconds have passed or 200
  // loads are done: at 5 ms a load it stops at 200 after about 1 second, at 1 s a load it stops
  // after 5.
  const std::string script =
      "import pickle, sys, time, types, zlib\n"
      "m = types.ModuleType('GameParams')\n"
      "class GPData: pass\n"
      "GPData.__module__ = 'GameParams'\n"
      "m.GPData = GPData\n"
      "sys.modules['GameParams'] = m\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "n = 0\n"
      "t = time.perf_counter()\n"
      "while n < 200 and (n < 5 or time.perf_counter() - t < 2):\n"
      "    pickle.loads(zlib.decompress(data[::-1]))\n"
      "    n += 1\n"
      "print((time.perf_counter() - t) / n)\n";
  int fds[2];
  if (pipe(fds) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end, so the printed mean arrives in
  // fds[0].
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string a0 = "python3", a1 = "-c", a2 = script, a4 = file;
  // With -c, Python sees "-c" as sys.argv[0] and the file as sys.argv[1], which the script opens.
  char* argv[] = {a0.data(), a1.data(), a2.data(), a4.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end before reading: while it is open, read would never
  // report the end of the data.
  close(fds[1]);
  std::string out;
  char buf[256];
  // Reads to the end before waitpid, so the child can't block on a full pipe. If the spawn failed,
  // the loop is skipped and out stays empty.
  for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  // No output becomes 0, which the caller takes as a failed run; stod stops at the newline after
  // the number.
  return out.empty() ? 0 : std::stod(out);
}

void BM_CPythonPickleLoads(benchmark::State& state) {
  const double seconds = cpython_seconds_per_load(kFiles[state.range(0)]);
  if (seconds <= 0) {
    state.SkipWithError("python3 did not run");
    return;
  }
  // No load happens here: the mean was measured before the loop, and all 10 iterations report that
  // same value as their manual time.
  for (auto _ : state) state.SetIterationTime(seconds);
}
BENCHMARK(BM_CPythonPickleLoads)->Apply(Sizes)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

}  // namespace
