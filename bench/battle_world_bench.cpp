// The battle world: ingest of pre-decoded events against one hash look-up per event, decode plus ingest of a
// whole sample replay against zlib's inflate of the same stream, and a view of an unchanged world.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "fuzz/sample_build.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/ingest/dispatch.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"

namespace {

namespace events = krev_replays::analyzer::events;
using krev_battle_world::BattleWorld;
using krev_replays::analyzer::DecodedPayload;
using krev_core::EntityId;

const bw_sample::SampleBuild& sample() {
  const bw_sample::SampleBuild* s = bw_sample::sample_build();
  if (s == nullptr) throw std::runtime_error("no sample data; build the sample_data target first");
  return *s;
}

BattleWorld fresh_world() {
  auto world = BattleWorld::create(sample().meta, *sample().provider, &sample().constants);
  if (!world) throw std::runtime_error(world.error().to_string());
  return std::move(*world);
}

constexpr std::uint32_t kShips = 24;
constexpr std::uint32_t kFirstShip = 2000;

// Position-heavy traffic of 24 ships: 70% positions, 10% minimap vision of every ship, 10% property updates,
// 10% entries and ribbons.
std::vector<DecodedPayload> battle_events(std::size_t count) {
  std::vector<DecodedPayload> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto ship = EntityId(kFirstShip + static_cast<std::uint32_t>(i % kShips));
    const float t = static_cast<float>(i) * 0.01F;
    switch (i % 10) {
      case 7: {
        events::MinimapVisionInfo vision;
        for (std::uint32_t s = 0; s < kShips; ++s) {
          vision.vehicles.push_back({EntityId(kFirstShip + s), 0.1F * static_cast<float>(s), 0.5F, 90, false, false,
                                     false});
        }
        out.push_back(DecodedPayload{std::move(vision)});
        break;
      }
      case 8:
        out.push_back(DecodedPayload{events::EntityProperty{ship, "health", dovuzeruro::rpc::ArgValue{1000.0F - t}}});
        break;
      case 9: out.push_back(DecodedPayload{events::EntityEnter{ship}}); break;
      default:
        out.push_back(DecodedPayload{events::Position{ship, {std::sin(t) * 1000, 0, std::cos(t) * 1000}, {t, 0, 0}}});
    }
  }
  return out;
}

// The ship updates an event carries: one, or one per ship of a minimap vision event.
template <class Fn>
void for_each_update(const DecodedPayload& event, Fn&& fn) {
  if (const auto* p = event.get_if<events::Position>()) fn(p->entity_id);
  if (const auto* p = event.get_if<events::EntityProperty>()) fn(p->entity_id);
  if (const auto* p = event.get_if<events::EntityEnter>()) fn(p->entity_id);
  if (const auto* p = event.get_if<events::MinimapVisionInfo>()) {
    for (const auto& record : p->vehicles) fn(record.vehicle_id);
  }
}

std::int64_t update_count(const std::vector<DecodedPayload>& events) {
  std::int64_t n = 0;
  for (const DecodedPayload& event : events) for_each_update(event, [&](EntityId) { ++n; });
  return n;
}

constexpr std::size_t kBatch = 1 << 16;

// Items are ship updates (a minimap vision event updates every ship), as in the look-up loop below.
void BM_IngestPreDecoded(benchmark::State& state) {
  BattleWorld battle = fresh_world();
  const auto context = battle.ingest_context();
  const std::vector<DecodedPayload> batch = battle_events(kBatch);
  std::vector<DecodedPayload> work = batch;
  float clock = 1;
  for (auto _ : state) {
    for (DecodedPayload& event : work) krev_battle_world::ingest_event(std::move(event), battle.world(), context, clock);
    clock += 1;
    state.PauseTiming();
    work = batch;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * update_count(batch));
}
BENCHMARK(BM_IngestPreDecoded)->Unit(benchmark::kMillisecond);

// The floor: the one look-up of the game entity id that any ingest of a ship update needs.
void BM_OneFindPerEvent(benchmark::State& state) {
  std::unordered_map<EntityId, std::uint32_t> index;
  for (std::uint32_t s = 0; s < kShips; ++s) index.emplace(EntityId(kFirstShip + s), s);
  const std::vector<DecodedPayload> batch = battle_events(kBatch);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const DecodedPayload& event : batch) {
      for_each_update(event, [&](EntityId id) {
        const auto it = index.find(id);
        if (it != index.end()) sum += it->second;
      });
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * update_count(batch));
}
BENCHMARK(BM_OneFindPerEvent)->Unit(benchmark::kMillisecond);

const krev_replays::ReplayFile& sample_replay() {
  static const auto replay = [] {
    auto r = krev_replays::ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" /
                                                 "20260403_210509_first_battle_Rook.krevreplay");
    if (!r) throw std::runtime_error(r.error().to_string());
    return std::move(*r);
  }();
  return replay;
}

// Framing, decoding and ingest of every packet of a sample replay into a new world.
void BM_DecodeAndIngestSampleReplay(benchmark::State& state) {
  const auto& replay = sample_replay();
  for (auto _ : state) {
    BattleWorld battle = fresh_world();
    if (!battle.process_stream(sample().provider->entity_specs(), replay.packet_data)) throw std::runtime_error("unreadable sample replay");
    benchmark::DoNotOptimize(battle.world().entity_count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * replay.packet_data.size()));
}
BENCHMARK(BM_DecodeAndIngestSampleReplay)->Unit(benchmark::kMicrosecond);

// zlib's inflate of the same packet stream, deflated at the default level.
void BM_InflateSampleReplay(benchmark::State& state) {
  const auto& data = sample_replay().packet_data;
  uLongf packed_size = compressBound(static_cast<uLong>(data.size()));
  std::vector<Bytef> packed(packed_size);
  if (compress2(packed.data(), &packed_size, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) !=
      Z_OK) {
    throw std::runtime_error("deflate failed");
  }
  std::vector<Bytef> out(data.size());
  for (auto _ : state) {
    uLongf out_size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &out_size, packed.data(), packed_size) != Z_OK) throw std::runtime_error("inflate");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_InflateSampleReplay)->Unit(benchmark::kMicrosecond);

// A view of a world that did not change since the last view.
void BM_ViewUnchanged(benchmark::State& state) {
  const auto& replay = sample_replay();
  BattleWorld battle = fresh_world();
  if (!battle.process_stream(sample().provider->entity_specs(), replay.packet_data)) throw std::runtime_error("unreadable sample replay");
  (void)battle.view();
  for (auto _ : state) benchmark::DoNotOptimize(battle.view());
}
BENCHMARK(BM_ViewUnchanged);

}  // namespace
