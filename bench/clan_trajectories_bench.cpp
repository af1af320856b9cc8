// The clan trajectory extraction of the sample clan battle against running its merged battle to the end alone
// (target: at most 1.3 times), and making the body of a trajectory request against nlohmann's dump of the same
// ordered document (target: at most 1.5 times; the body's size check needs no second serialisation).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_core/game_version.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/integrations/clan_trajectories/clan_trajectories.hpp"
#include "support/interleaved.hpp"

namespace {

namespace ct = quillhaven::integrations::clan_trajectories;
using json = nlohmann::ordered_json;

constexpr std::uint32_t kSampleBuild = 8123456;

struct Sample {
  quillhaven::data::game_data::SharedBuildData build;
  quillhaven::replay::playback::GameDataHandles handles{dovuzeruro::data::VirtualPath(nullptr), {}, {}, {}};
  krev_replays::ReplayFile replay;
  json record;
};

const Sample& sample() {
  static const Sample s = [] {
    Sample out;
    auto data = quillhaven::data::game_data::from_live_install(
        qh_test_paths::sample_dir(), kSampleBuild, "en", std::make_shared<const std::string>("null"), std::nullopt);
    if (!data) throw std::runtime_error("no sample installation; build the sample_data target first");
    out.build = std::make_shared<quillhaven::data::game_data::SharedBuild>(std::move(*data));
    auto handles = quillhaven::replay::playback::capture_game_data_handles(*out.build);
    if (!handles) throw std::runtime_error("the sample build has no game parameters");
    out.handles = std::move(*handles);
    auto replay = krev_replays::ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" /
                                                      "20260405_201530_clan_battle_Skua.krevreplay");
    if (!replay) throw std::runtime_error("no sample clan battle");
    out.replay = std::move(*replay);
    auto record = ct::extract_clan_trajectoires(out.handles, out.replay);
    if (!record) throw std::runtime_error(record.error().to_string());
    out.record = std::move(*record);
    return out;
  }();
  return s;
}

std::size_t run_merged_battle(const Sample& s) {
  const auto version = krev_core::GameVersion::from_client_exe(s.replay.meta.clientVersionFromExe);
  auto battle = krev_battle_world::merged::MergedBattle::create(*s.handles.entity_specs, *s.handles.game_params,
                                                                *s.handles.constants, *version, s.replay, {});
  if (!battle) throw std::runtime_error(battle.error().to_string());
  std::size_t packets = 0;
  while (true) {
    auto step = battle->advance();
    if (!step || !*step) return packets;
    ++packets;
  }
}

void BM_ExtractAgainstMergedBattleAlone(benchmark::State& state) {
  const auto& s = sample();
  qh_bench::interleaved(
      state, 3,
      [&] {
        auto record = ct::extract_clan_trajectoires(s.handles, s.replay);
        benchmark::DoNotOptimize(record);
      },
      [&] {
        auto packets = run_merged_battle(s);
        benchmark::DoNotOptimize(packets);
      });
}
BENCHMARK(BM_ExtractAgainstMergedBattleAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The body takes the record by value: each call gets its own copy, made outside the timing, in rounds where the
// two take turns at going first (as qh_bench::interleaved does).
void BM_RequestBodyAgainstDump(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto& s = sample();
  const std::string recorder = s.replay.meta.playerName;
  auto prepared = ct::prepare_trajectoires_payload(s.record, recorder);
  if (!prepared) {
    state.SkipWithError("the sample record is refused");
    return;
  }
  const json document = ct::build_trajectoires_request(std::move(*prepared), false);
  constexpr int kPerRound = 20;
  Clock::duration subject_time{};
  Clock::duration baseline_time{};
  std::vector<double> ratios;
  bool subject_first = true;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<json> copies(kPerRound, s.record);
    state.ResumeTiming();
    const auto subject = [&] {
      const auto start = Clock::now();
      for (auto& copy : copies) {
        auto body = ct::trajectoires_request_body(std::move(copy), recorder, false);
        benchmark::DoNotOptimize(body);
      }
      return Clock::now() - start;
    };
    const auto baseline = [&] {
      const auto start = Clock::now();
      for (int i = 0; i < kPerRound; ++i) {
        auto text = document.dump();
        benchmark::DoNotOptimize(text);
      }
      return Clock::now() - start;
    };
    Clock::duration a{};
    Clock::duration b{};
    if (subject_first) {
      a = subject();
      b = baseline();
    } else {
      b = baseline();
      a = subject();
    }
    subject_first = !subject_first;
    subject_time += a;
    baseline_time += b;
    if (b.count() > 0) ratios.push_back(static_cast<double>(a.count()) / static_cast<double>(b.count()));
  }
  const double calls = static_cast<double>(state.iterations()) * kPerRound;
  state.counters["subject_us"] = std::chrono::duration<double, std::micro>(subject_time).count() / calls;
  state.counters["baseline_us"] = std::chrono::duration<double, std::micro>(baseline_time).count() / calls;
  state.counters["ratio"] = static_cast<double>(subject_time.count()) / static_cast<double>(baseline_time.count());
  if (!ratios.empty()) {
    std::ranges::sort(ratios);
    state.counters["median_ratio"] = ratios[ratios.size() / 2];
  }
}
BENCHMARK(BM_RequestBodyAgainstDump)->Unit(benchmark::kMillisecond);

}  // namespace
