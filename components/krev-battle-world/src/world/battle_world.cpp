/*
 * Drives a battle world from replay packets: each packet advances the tick, may move the battle
 * clock, is decoded and is then ingested into the ECS world. create has to parse the client
 * version first, because the decoder and the packet parser depend on it. Readers go through
 * view(), which shares one cache between calls, or reach the world directly.
 */
#include "krev_battle_world/battle_world.hpp"

#include <bit>
#include <cmath>
#include <utility>

#include <spdlog/spdlog.h>

#include "krev_battle_world/ingest/dispatch.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "krev_battle_world/log.hpp"

namespace krev_battle_world {

std::string WorldError::to_string() const {
  return "invalid client version \"" + version_text + "\": " + std::string(krev_core::to_string(cause));
}

// The world keeps pointers to `meta`, `provider` and the constants, so whatever is passed in must
// outlive it. Null constants select the built-in ones.
std::expected<BattleWorld, WorldError> BattleWorld::create(
    const krev_replays::ReplayMeta& meta, const dovuzeruro::game_params::GameMetadataProvider& provider,
    const dovuzeruro::rpc::GameConstants* constants) {
  auto version = krev_core::GameVersion::from_client_exe(meta.clientVersionFromExe);
  if (!version)
    return std::unexpected(
        WorldError{WorldError::Kind::InvalidClientVersion, meta.clientVersionFromExe, version.error()});
  BattleWorld battle(meta, provider, constants != nullptr ? *constants : dovuzeruro::rpc::GameConstants::builtin(),
                     *version);
  // MetaVehicles keeps every vehicle of the metadata while ResolvedVehicles skips those with an
  // unknown ship, so positions in the two lists need not match.
  battle.world_.res_mut<ResolvedVehicles>() = resolve_vehicles(provider, meta.vehicles);
  battle.world_.res_mut<MetaVehicles>() = MetaVehicles(meta.vehicles.begin(), meta.vehicles.end());
  return battle;
}

BattleWorld::BattleWorld(const krev_replays::ReplayMeta& meta,
                         const dovuzeruro::game_params::GameMetadataProvider& provider,
                         const dovuzeruro::rpc::GameConstants& constants, krev_core::GameVersion version)
    : decoder_{&constants, version, false},
      meta_(&meta),
      game_type_(dovuzeruro::rpc::GameType::from_str(meta.gameType ? std::string_view(*meta.gameType)
                                                                    : std::string_view())),
      provider_(&provider),
      constants_(&constants),
      version_(version),
      ships_(std::make_unique<ProviderShipLookup>(provider)) {}

BattleWorld::~BattleWorld() = default;

ResolvedVehicles BattleWorld::resolve_vehicles(const dovuzeruro::game_params::GameMetadataProvider& provider,
                                               const std::vector<krev_replays::VehicleInfoMeta>& vehicles) {
  ResolvedVehicles resolved;
  for (const auto& vehicle : vehicles) {
    auto ship = param_by_id(provider, GameParamId(vehicle.shipId));
    if (!ship) {
      log::logger(log::Target::World)
          .warn("skipping unknown vehicle shipId={} for player {}", vehicle.shipId, vehicle.name);
      continue;
    }
    resolved.push_back(std::make_shared<const ResolvedVehicle>(
        ResolvedVehicle{vehicle.name, std::move(ship), vehicle.id, vehicle.relation}));
  }
  return resolved;
}

// Made anew for each packet, so a change to the options or the perspective filter takes effect
// from the next packet on.
IngestContext BattleWorld::ingest_context() const {
  return IngestContext{provider_, constants_, version_, ships_.get(), options, perspective_filter, nullptr};
}

// Packets before a parse error stay applied, and the error carries their number: a failure on the
// third packet reports 2. An empty result from the parser is the normal end of the stream.
std::expected<std::size_t, BattleWorld::StreamError> BattleWorld::process_stream(
    std::span<const dovuzeruro::rpc::EntitySpec> entity_specs, std::span<const std::uint8_t> packet_data) {
  krev_replays::PacketParser parser(entity_specs, version_);
  std::size_t applied = 0;
  while (true) {
    auto packet = parser.parse_packet(packet_data);
    if (!packet) return std::unexpected(StreamError{applied, std::move(packet.error())});
    if (!*packet) return applied;
    process_packet(std::move(**packet));
    ++applied;
  }
}

void BattleWorld::process_packet(krev_replays::Packet packet) {
  // Advanced before anything is written, so that this packet's changes fall under a tick of their
  // own.
  world_.advance_tick();
  const float clock = packet.clock;
  // A clock of 0, below 0 or NaN is taken only while the battle clock has not started; a running clock
  // never falls back.
  const float current = world_.res<BattleClock>().value;
  if (clock > 0 || current == 0.0F) {
    // The comparison is by bits, so a repeated NaN counts as unchanged while 0.0 and -0.0 differ;
    // the resource is opened for writing only on a difference.
    if (!(std::bit_cast<std::uint32_t>(clock) == std::bit_cast<std::uint32_t>(current))) {
      world_.res_mut<BattleClock>().value = clock;
    }
  }
  // Drops what earlier packets left, so code that reads this list, such as
  // accumulate_flight_times, has to run before the next packet.
  if (!options.skip_flight_state && !world_.res<PacketShotKills>().empty()) world_.res_mut<PacketShotKills>().clear();

  // A decoder set in `decode_` takes the place of the standard one.
  auto decoded = decode_ ? decode_(decoder_, std::move(packet))
                         : krev_replays::analyzer::decode_packet(decoder_, std::move(packet));
  // The event gets the packet's own clock, which can differ from the battle clock: a packet at 0
  // in a world at 120 s leaves the battle clock at 120 but is ingested with 0.
  ingest_event(std::move(decoded.payload), world_, ingest_context(), clock);
}

// The cache is built on the first call and brought up to date only here, so ask for a new view
// after further packets.
WorldView BattleWorld::view() {
  if (!view_cache_) view_cache_ = ViewCache::build(world_);
  view_cache_->refresh(world_);
  return WorldView(game_type_, world_, *view_cache_);
}

void BattleWorld::insert_for_game_id(EntityId game_id, std::vector<ConsumableSlot> inventory) {
  world_.advance_tick();
  // An empty inventory removes the whole component, recorded uses included; an id that is not
  // indexed is left alone.
  if (inventory.empty()) {
    const auto& index = world_.res<GameEntityIndex>();
    if (const auto it = index.find(game_id); it != index.end()) world_.remove<Consumables>(it->second);
    return;
  }
  const Entity entity = entity_for_game_id(world_, game_id);
  // Only the slots are replaced, so uses already recorded survive a new inventory.
  if (Consumables* existing = world_.get_mut<Consumables>(entity)) {
    existing->slots = std::move(inventory);
    return;
  }
  world_.insert(entity, Consumables{{}, std::move(inventory)});
}

}  // namespace krev_battle_world
