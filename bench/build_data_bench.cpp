// Loading the sample build's game data from its dump against loading it from the installation, in
// interleaved rounds; the dump must stay within 1.2 times the installation. The dump is a copy of the
// sample's published repository, its override archive written by the first load as it is in use.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "support/interleaved.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kSampleBuild = 8123456;

struct SampleDump {
  krev_core::TempDir root{"qh-bench-dump"};
  fs::path folder = root.path() / "cache" / "14.3.0_8123456";

  SampleDump() {
    fs::copy(qh_test_paths::sample_dir() / "repos" / "data", root.path() / "cache", fs::copy_options::recursive);
    ::setenv("APPDATA", (root.path() / "appdata").c_str(), 1);
  }
};

const SampleDump& sample_dump() {
  static const SampleDump dump;
  return dump;
}

const auto kFallback = std::make_shared<const std::string>("null");

// One round loads the build from the dump and from the installation, into the same application-data folder.
void BM_FromDumpAgainstLiveInstall(benchmark::State& state) {
  const auto& dump = sample_dump();
  const krev_core::GameVersion version{14, 3, 0, kSampleBuild};
  qh_bench::interleaved(
      state, 1,
      [&] {
        auto data = quillhaven::data::game_data::from_dump(dump.folder, kSampleBuild, "en", kFallback, std::nullopt);
        if (!data) state.SkipWithError(data.error().to_string().c_str());
        benchmark::DoNotOptimize(data);
      },
      [&] {
        auto data = quillhaven::data::game_data::from_live_install(qh_test_paths::sample_dir(), kSampleBuild, "en",
                                                                   kFallback, version);
        if (!data) state.SkipWithError(data.error().to_string().c_str());
        benchmark::DoNotOptimize(data);
      });
}
BENCHMARK(BM_FromDumpAgainstLiveInstall)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
