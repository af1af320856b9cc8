// The parallel object download over loopback, 1,000 objects of 64 KiB at 20 ms per request, against one
// stream of the same requests and against the ideal 1,000 x 20 ms / 16 (`ideal_ratio`: time over ideal).
// Large objects show the memory bound: `peak_mib` against 16 x the largest object + 50 MiB (`bound_mib`).
// Run with --benchmark_enable_random_interleaving=true so the rounds of the two alternate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/download_repo/objects.hpp"
#include "krev_data_mgr/http.hpp"
#include "support/latency_http_server.hpp"
#include "support/random_bytes.hpp"

namespace {

namespace fs = std::filesystem;
namespace repo = krev_data_mgr::download_repo;
using namespace std::chrono_literals;

// Downloads generated objects from an in-process HTTP server and measures time and memory. A
// repository object makes the bodies, names them by content hash and serves them; the parallel and
// single-stream runs share one such repository and one client, so they face the same requests.
// Each round writes into a new temporary folder, so no object is already there. The memory run
// uses fewer, larger objects without delay and reads the process's own figures from /proc.
constexpr auto kLatency = 20ms;

using qh_bench::random_bytes;

struct Repository {
  Repository(std::size_t count, std::size_t size, std::chrono::milliseconds latency) {
    std::map<std::string, std::string> files;
    for (std::size_t i = 0; i < count; ++i) {
      // The seed differs per object; equal bodies would share a hash and collapse into one map
      // entry.
      std::string body = random_bytes(size, static_cast<unsigned>(i + 1));
      // The hash is taken before the body is moved into the map below.
      const std::string hash = krev_data_mgr::content_hash(body);
      hashes.push_back(hash);
      // The first two characters of the hash form a folder: a hash starting "abcd" is served under
      // /raw/common/ab/cd...
      files["/raw/common/" + hash.substr(0, 2) + "/" + hash.substr(2)] = std::move(body);
    }
    std::ranges::sort(hashes);
    server = std::make_unique<qh_bench::LatencyHttpServer>(std::move(files), latency);
  }
  std::string raw_base() const { return server->url("/raw"); }

  std::vector<std::string> hashes;
  std::unique_ptr<qh_bench::LatencyHttpServer> server;
};

const Repository& small_objects() {
  static const Repository repository(1000, 64 * 1024, kLatency);
  return repository;
}

krev_data_mgr::http::ClientHandle client() {
  krev_data_mgr::http::HttpOptions options;
  options.max_body = repo::DEFAULT_MAX_OBJECT_BYTES;
  // Created on the first call only; later calls fill in options that go unused and return the same
  // client.
  static const auto shared = std::make_shared<const krev_data_mgr::http::Client>(options);
  return shared;
}

const krev_data_mgr::BuildEntry kEntry{"14.1.0", 1, "14.1.0_1", ""};
const krev_data_mgr::BuildMetadata kMetadata{};

// Resident set high-water mark in KiB, from /proc; `reset` starts it again from the present size.
long peak_rss_kib(bool reset) {
  // Writing 5 to clear_refs resets the peak on Linux. The temporary stream closes at the end of
  // this statement, so the reset is in effect before status is read.
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // stol skips the blanks after the label and stops at the unit, leaving the number. A missing
    // label gives 0.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

long rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

void BM_ParallelDownload(benchmark::State& state) {
  const Repository& repository = small_objects();
  // 1000 * 0.020 / 16 = 1.25 seconds, so a run of 2.5 seconds reports a ratio of 2. The 0.020
  // repeats kLatency in seconds and has to change with it.
  const double ideal = static_cast<double>(repository.hashes.size()) * 0.020 / 16.0;
  for (auto _ : state) {
    krev_core::TempDir dir("download-bench");
    const auto start = std::chrono::steady_clock::now();
    const auto result =
        repo::download_objects_parallel(client(), repository.raw_base(), dir.path() / "common", repository.hashes,
                                        kEntry, kMetadata, [](std::size_t, std::size_t) {});
    // Read before the folder goes out of scope, so deleting the files is not counted.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!result) state.SkipWithError(result.error().to_string().c_str());
    state.SetIterationTime(took.count());
    state.counters["ideal_ratio"] = took.count() / ideal;
  }
  state.counters["peak_requests"] = repository.server->peak_requests();
}
BENCHMARK(BM_ParallelDownload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

void BM_OneStream(benchmark::State& state) {
  const Repository& repository = small_objects();
  const auto get = repo::repository_object_getter(client());
  for (auto _ : state) {
    krev_core::TempDir dir("download-bench");
    const auto start = std::chrono::steady_clock::now();
    for (const auto& hash : repository.hashes) {
      const auto outcome = repo::download_object(get, repository.raw_base(), dir.path() / "common", hash);
      // Any outcome other than Stored fails the run, because a skipped object would make the
      // single stream look faster.
      if (!std::holds_alternative<repo::ObjectOutcome::Stored>(outcome.value)) {
        state.SkipWithError("an object was not stored");
        // Leaves the hash loop only; the iteration time below is still set.
        break;
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_OneStream)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

void BM_LargeObjectsMemory(benchmark::State& state) {
  const std::size_t size = 8 << 20;
  // The server holds 64 * 8 MiB = 512 MiB of bodies in this same process, which is why memory is
  // measured as growth.
  static const Repository repository(64, size, 0ms);
  for (auto _ : state) {
    krev_core::TempDir dir("download-bench");
    // Taken after the repository exists and just before the peak is reset, so the difference below
    // leaves out the served bodies.
    const long before = rss_kib();
    peak_rss_kib(true);
    const auto result =
        repo::download_objects_parallel(client(), repository.raw_base(), dir.path() / "common", repository.hashes,
                                        kEntry, kMetadata, [](std::size_t, std::size_t) {});
    if (!result) state.SkipWithError(result.error().to_string().c_str());
    state.counters["peak_mib"] = static_cast<double>(peak_rss_kib(false) - before) / 1024.0;
  }
  // 16 * 8 + 50 = 178 MiB, well under the 512 MiB that holding all objects at once would take.
  state.counters["bound_mib"] = 16.0 * static_cast<double>(size) / (1 << 20) + 50.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * repository.hashes.size() * size));
}
BENCHMARK(BM_LargeObjectsMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace
