// The inspector's replay parse against its parts: framing the packet stream alone, framing plus the battle
// world (the world's own stream pass), that plus the battle report, and Replay::parse, which does the same
// work with its battle-end check on every packet.
#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_replays/packet.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"

namespace {

// One sample replay is loaded together with its game data and then parsed again and again at
// rising depth: packets alone, the battle world, the world with its report, and the full
// Replay::parse. sample() loads everything on first use and keeps it for the whole process, so
// loading stays outside the timed loops. The benchmarks read the same packet bytes and report
// their rate through set_bytes, so their figures can be compared and subtracted.
struct Sample {
  quillhaven::data::game_data::SharedBuildData build;
  std::shared_ptr<quillhaven::task::replay_parser::Replay> replay;
  std::string build_text;
  krev_core::GameVersion version;
};

// The lambda runs once, on the first call. If it throws, the static stays uninitialised and the
// next call tries again.
const Sample& sample() {
  static const Sample loaded = [] {
    auto outcome =
        quillhaven::data::game_data::load_krev_files({qh_test_paths::sample_dir(), "en", false, "", nullptr});
    if (!outcome) throw std::runtime_error("no sample data; build the sample_data target first");
    const auto& registry =
        *std::get<quillhaven::state::task::BackgroundTaskResult::DataLoaded>(outcome->value).krev_data;
    auto build = registry.loaded_builds().at(0);
    auto file = krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(0)).value();
    // The version is read from the metadata before the file is moved into the Replay below;
    // afterwards file must not be used.
    const auto version = krev_core::GameVersion::from_client_exe(file.meta.clientVersionFromExe).value();
    auto replay = std::make_shared<quillhaven::task::replay_parser::Replay>(
        std::move(file), std::nullopt, build->data.game_metadata, build->data.constants);
    // Sample keeps its own reference to the build next to the replay made from that build's
    // metadata and constants.
    return Sample{build, std::move(replay), std::to_string(build->data.build), version};
  }();
  return loaded;
}

// Bytes are the iterations times the size of the packet stream, so the rate refers to the stream
// alone, without the file's head or metadata.
void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(sample().replay->file.packet_data.size()));
}

void BM_FramingOnly(benchmark::State& state) {
  const auto& s = sample();
  for (auto _ : state) {
    // A new parser and a cursor at the start of the stream make each iteration repeat the whole
    // pass, with no state carried over.
    krev_replays::PacketParser parser(s.replay->game_metadata->entity_specs(), s.version);
    std::span<const std::uint8_t> cursor(s.replay->file.packet_data.data(), s.replay->file.packet_data.size());
    std::size_t packets = 0;
    while (true) {
      auto packet = parser.parse_packet(cursor);
      // The loop ends on a parse error as well as on an empty result, so the second test may only
      // look inside packet once the first has passed.
      if (!packet || !*packet) break;
      benchmark::DoNotOptimize(**packet);
      ++packets;
    }
    benchmark::DoNotOptimize(packets);
  }
  set_bytes(state);
}
BENCHMARK(BM_FramingOnly);

void BM_WorldStream(benchmark::State& state) {
  const auto& s = sample();
  for (auto _ : state) {
    // A world takes in the stream once, so each iteration creates its own, and that creation is
    // part of the measured time.
    auto world = krev_battle_world::BattleWorld::create(s.replay->file.meta, *s.replay->game_metadata,
                                                        s.replay->battle_constants.get());
    benchmark::DoNotOptimize(
        world->process_stream(s.replay->game_metadata->entity_specs(), s.replay->file.packet_data));
  }
  set_bytes(state);
}
BENCHMARK(BM_WorldStream);

void BM_WorldStreamAndReport(benchmark::State& state) {
  const auto& s = sample();
  for (auto _ : state) {
    auto world = krev_battle_world::BattleWorld::create(s.replay->file.meta, *s.replay->game_metadata,
                                                        s.replay->battle_constants.get());
    (void)world->process_stream(s.replay->game_metadata->entity_specs(), s.replay->file.packet_data);
    // The report is drawn from the world's state, so the stream has to be processed first. The
    // extra time over BM_WorldStream is the cost of the report.
    auto report = krev_battle_world::report::BattleReport::from_world(*world);
    benchmark::DoNotOptimize(report);
  }
  set_bytes(state);
}
BENCHMARK(BM_WorldStreamAndReport);

void BM_ReplayParse(benchmark::State& state) {
  const auto& s = sample();
  for (auto _ : state) {
    // The same Replay object is parsed each time; the build number was turned into text in
    // sample(), so that conversion is not timed.
    auto parsed = s.replay->parse(s.build_text);
    if (!parsed) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(parsed);
  }
  set_bytes(state);
}
BENCHMARK(BM_ReplayParse);

}  // namespace
