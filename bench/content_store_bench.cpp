// The content store against its baselines: OpenSSL's SHA-256 on the same buffers, and hashing plus a
// plain write of the same objects. Run with --benchmark_enable_random_interleaving=true and repetitions.
#include <openssl/evp.h>

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/cas.hpp"

#include "support/plain_write.hpp"
#include "support/random_bytes.hpp"

namespace {

namespace fs = std::filesystem;

using qh_bench::random_bytes;

// Compares the content store with hashing alone and with plain file writes of the same bytes. All
// buffers are made before timing starts. The first two benchmarks hash one buffer of 1 or 64 MiB;
// the others handle 32 objects of 64 KiB, 1 MiB or 8 MiB and so report 32 times the object size
// per pass. Benchmarks of new objects delete the root after each pass with the timer paused, since
// otherwise the next pass would find everything already stored. BM_PutPresent keeps the root to
// measure that very case.
void BM_ContentHash(benchmark::State& state) {
  const std::string bytes = random_bytes(static_cast<std::size_t>(state.range(0)), 1);
  for (auto _ : state) benchmark::DoNotOptimize(krev_data_mgr::content_hash(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ContentHash)->Arg(1 << 20)->Arg(64 << 20);

void BM_OpenSslSha256(benchmark::State& state) {
  const std::string bytes = random_bytes(static_cast<std::size_t>(state.range(0)), 1);
  // EVP_MAX_MD_SIZE has room for any digest OpenSSL offers; SHA-256 fills 32 bytes of it and sets
  // length to 32.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OpenSslSha256)->Arg(1 << 20)->Arg(64 << 20);

// 32 objects of range(0) bytes each, as a dump stores them.
std::vector<std::string> objects(std::size_t size) {
  std::vector<std::string> set;
  // The second argument runs from 100 to 131 so that the buffers differ. Equal contents would
  // share one hash, and so one name in the store.
  for (unsigned i = 0; i < 32; ++i) set.push_back(random_bytes(size, 100 + i));
  return set;
}

void BM_PutNew(benchmark::State& state) {
  const auto set = objects(static_cast<std::size_t>(state.range(0)));
  krev_core::TempDir dir("cas-bench");
  // The root is a subdirectory, so it can be removed after each pass while the temporary directory
  // around it stays until the end.
  const fs::path root = dir.path() / "common";
  for (auto _ : state) {
    for (const auto& bytes : set) benchmark::DoNotOptimize(krev_data_mgr::CasStore::put(root, bytes));
    state.PauseTiming();
    fs::remove_all(root);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 32 * state.range(0));
}
// Wall-clock time is used because time spent waiting for the disk does not show up as CPU time.
BENCHMARK(BM_PutNew)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->UseRealTime();

// The same objects through a writer that syncs them together, as a dump stores them.
void BM_WriterPutNewDeferred(benchmark::State& state) {
  const auto set = objects(static_cast<std::size_t>(state.range(0)));
  krev_core::TempDir dir("cas-bench");
  const fs::path root = dir.path() / "common";
  for (auto _ : state) {
    krev_data_mgr::CasWriter writer(root, krev_data_mgr::CasWriter::Durability::deferred);
    for (const auto& bytes : set) benchmark::DoNotOptimize(writer.put(std::as_bytes(std::span(bytes))));
    // The commit has to stay inside the timed part: with deferred durability the syncing is left
    // until here, and without it the figure would miss that cost.
    if (!writer.commit()) state.SkipWithError("commit failed");
    state.PauseTiming();
    fs::remove_all(root);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 32 * state.range(0));
}
BENCHMARK(BM_WriterPutNewDeferred)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->UseRealTime();

// The baseline of a new object: its hash, then one plain write of the whole buffer under that name, with or
// without the fsync that durability needs (the floor of any store that survives a crash).
void hash_plus_write(benchmark::State& state, bool durable) {
  const auto set = objects(static_cast<std::size_t>(state.range(0)));
  krev_core::TempDir dir("cas-bench");
  const fs::path root = dir.path() / "plain";
  for (auto _ : state) {
    // The previous pass removed the root, and a plain write needs its directory to exist, so it is
    // created again each time.
    fs::create_directories(root);
    for (const auto& bytes : set) {
      qh_bench::plain_write(root / krev_data_mgr::content_hash(bytes), bytes, durable);
    }
    state.PauseTiming();
    fs::remove_all(root);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 32 * state.range(0));
}

void BM_HashPlusPlainWrite(benchmark::State& state) { hash_plus_write(state, false); }
BENCHMARK(BM_HashPlusPlainWrite)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->UseRealTime();

void BM_HashPlusDurableWrite(benchmark::State& state) { hash_plus_write(state, true); }
BENCHMARK(BM_HashPlusDurableWrite)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->UseRealTime();

void BM_PutPresent(benchmark::State& state) {
  const auto set = objects(static_cast<std::size_t>(state.range(0)));
  krev_core::TempDir dir("cas-bench");
  const fs::path root = dir.path() / "common";
  // Stores all the objects once before the loop, so every timed put meets an object that is
  // already there.
  for (const auto& bytes : set) (void)krev_data_mgr::CasStore::put(root, bytes);
  for (auto _ : state) {
    for (const auto& bytes : set) benchmark::DoNotOptimize(krev_data_mgr::CasStore::put(root, bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 32 * state.range(0));
}
BENCHMARK(BM_PutPresent)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->UseRealTime();

// Uses the same 32 objects and sizes as the put benchmarks, so its time shows how much of theirs
// is spent on hashing.
void BM_HashOnly(benchmark::State& state) {
  const auto set = objects(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    for (const auto& bytes : set) benchmark::DoNotOptimize(krev_data_mgr::content_hash(bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 32 * state.range(0));
}
BENCHMARK(BM_HashOnly)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->UseRealTime();

}  // namespace
