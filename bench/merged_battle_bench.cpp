// Merging recordings of one battle against playing each of them alone: merging three replays should cost at most
// 2.2 times three single runs (every replay is decoded twice: once by the pre-pass, once while it plays).
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/entity_defs.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

namespace gp = dovuzeruro::game_params;
namespace rpc = dovuzeruro::rpc;
using krev_replays::ReplayFile;

const std::vector<rpc::EntitySpec>& specs() {
  static const auto loaded = [] {
    rpc::FolderFileSource files(qh_test_paths::sample_dir() / "unpacked");
    auto s = rpc::load_entity_specs(files);
    if (!s) throw std::runtime_error("no sample entity definitions");
    return std::move(*s);
  }();
  return loaded;
}

const gp::GameMetadataProvider& provider() {
  static const auto loaded = [] {
    std::vector<gp::Param> ships;
    for (std::uint64_t id : {4181604336ULL, 4182652912ULL, 4179539952ULL, 4180588528ULL}) {
      ships.push_back(gp::Param{gp::GameParamId{id}, "PSHIP", "Ship", gp::ParamSpecies{gp::Species::Cruiser}, "USA",
                                gp::ParamData{gp::Vehicle{}}});
    }
    return gp::GameMetadataProvider::from_parts(std::move(ships), specs());
  }();
  return *loaded;
}

// A sample recording made long: its ship positions repeated `laps` times after its end, each lap later by the
// length of the recording, so that playing it is dominated by the stream and not by setting up.
ReplayFile long_recording(const char* stem, int laps) {
  auto replay = ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" / (std::string(stem) + ".krevreplay"));
  if (!replay) throw std::runtime_error("no sample replay " + std::string(stem));
  krev_replays::PacketParser parser(specs(), {});
  std::span<const std::uint8_t> cursor(replay->packet_data);
  std::vector<std::pair<std::size_t, std::size_t>> positions;  // offset and size of each position packet
  float end = 0;
  while (true) {
    const std::size_t at = replay->packet_data.size() - cursor.size();
    auto next = parser.parse_packet(cursor);
    if (!next || !*next) break;
    end = std::max(end, (*next)->clock);
    if (std::holds_alternative<krev_replays::packets::Position>((*next)->payload)) {
      positions.emplace_back(at, replay->packet_data.size() - cursor.size() - at);
    }
  }
  krev_replays::PacketBytes stream = replay->packet_data;
  for (int lap = 1; lap <= laps; ++lap) {
    for (const auto& [at, size] : positions) {
      const std::size_t out = stream.size();
      stream.insert(stream.end(), replay->packet_data.begin() + static_cast<std::ptrdiff_t>(at),
                    replay->packet_data.begin() + static_cast<std::ptrdiff_t>(at + size));
      float clock = 0;
      std::memcpy(&clock, stream.data() + out + 8, sizeof clock);  // size, type, then the clock
      clock += end * static_cast<float>(lap);
      std::memcpy(stream.data() + out + 8, &clock, sizeof clock);
    }
  }
  replay->packet_data = std::move(stream);
  return std::move(*replay);
}

struct Fixture {
  ReplayFile rook = long_recording("20260403_210509_first_battle_Rook", 100);
  ReplayFile wren = long_recording("20260403_210509_first_battle_Wren", 100);
  ReplayFile rook_again = rook;
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

std::size_t play_alone(const ReplayFile& replay) {
  auto world = krev_battle_world::BattleWorld::create(replay.meta, provider(), &rpc::GameConstants::builtin());
  if (!world) throw std::runtime_error(world.error().to_string());
  krev_replays::PacketParser parser(specs(), {});
  std::span<const std::uint8_t> cursor(replay.packet_data);
  std::size_t n = 0;
  while (true) {
    auto next = parser.parse_packet(cursor);
    if (!next || !*next) return n;
    world->process_packet(std::move(**next));
    ++n;
  }
}

void BM_ThreeSingleRuns(benchmark::State& state) {
  const auto& f = fixture();
  std::size_t packets = 0;
  for (auto _ : state) {
    packets = play_alone(f.rook) + play_alone(f.wren) + play_alone(f.rook_again);
    benchmark::DoNotOptimize(packets);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * packets));
}
BENCHMARK(BM_ThreeSingleRuns)->Unit(benchmark::kMillisecond);

void BM_MergeThree(benchmark::State& state) {
  const auto& f = fixture();
  const ReplayFile* merges[] = {&f.wren, &f.rook_again};
  std::size_t packets = 0;
  for (auto _ : state) {
    auto battle = krev_battle_world::merged::MergedBattle::create(specs(), provider(), rpc::GameConstants::builtin(),
                                                                  {}, f.rook, merges);
    if (!battle) throw std::runtime_error(battle.error().to_string());
    packets = 0;
    while (true) {
      auto step = battle->advance();
      if (!step || !*step) break;
      ++packets;
    }
    benchmark::DoNotOptimize(packets);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * packets));
}
BENCHMARK(BM_MergeThree)->Unit(benchmark::kMillisecond);

}  // namespace
