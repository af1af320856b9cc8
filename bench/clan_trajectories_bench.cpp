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
// A 20-minute battle's record: the sample's, its ships replaced by 24 ships seen at every one of 120 snapshots.
json long_battle_record(const Sample& s) {
  json record = s.record;
  std::vector<ct::TrackedShip> ships;
  for (std::uint64_t i = 0; i < 24; ++i) {
    ct::TrackedShip ship;
    ship.entity = 2000 + i;
    ship.team = static_cast<std::int64_t>(i % 2);
    ship.in_clan = i % 2 == 1;
    if (ship.in_clan) ship.player = i == 1 ? s.replay.meta.playerName : "Membre " + std::to_string(i);
    ship.ship_id = 4180000001 + i;
    ship.name = "Navire " + std::to_string(i);
    ship.class_text = "Destroyer";
    ship.tier = 10;
    ship.living_samples = 120;
    for (int k = 0; k < 120; ++k) {
      ship.positions.push_back({10.0 * k, 0.1 + 0.0061 * k + 0.0001 * static_cast<double>(i), 0.9 - 0.0057 * k});
    }
    ships.push_back(std::move(ship));
  }
  record["navires"] = ct::clan_trajectory_records(std::move(ships));
  record["perspective_equipe"] = 1;
  return record;
}

// state.range(0): 0 compares with dumping one document that stays; 1 with dumping an owned copy of it that is
// dropped afterwards, the same life as the body's record. state.range(1): 0 the sample battle's record, 1 a
// 20-minute battle of 24 ships.
void BM_RequestBodyAgainstDump(benchmark::State& state) {
  const bool owned_baseline = state.range(0) == 1;
  const auto& s = sample();
  const std::string recorder = s.replay.meta.playerName;
  const json record = state.range(1) == 1 ? long_battle_record(s) : s.record;
  auto prepared = ct::prepare_trajectoires_payload(record, recorder);
  if (!prepared) {
    state.SkipWithError("the sample record is refused");
    return;
  }
  const json document = ct::build_trajectoires_request(std::move(*prepared), false);
  constexpr int kPerRound = 20;
  std::vector<json> copies;
  std::vector<json> documents;
  std::size_t next_copy = 0;
  std::size_t next_document = 0;
  qh_bench::interleaved(
      state, kPerRound,
      [&] {
        auto body = ct::trajectoires_request_body(std::move(copies[next_copy++]), recorder, false);
        benchmark::DoNotOptimize(body);
      },
      [&] {
        auto text = owned_baseline ? json(std::move(documents[next_document++])).dump() : document.dump();
        benchmark::DoNotOptimize(text);
      },
      [&] {
        copies.assign(kPerRound, record);
        documents.assign(owned_baseline ? kPerRound : 0, document);
        next_copy = 0;
        next_document = 0;
      });
}
BENCHMARK(BM_RequestBodyAgainstDump)
    ->ArgNames({"owned_baseline", "long"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
