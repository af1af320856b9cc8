#pragma once
// The entity-component world of one battle: built from a replay's metadata, fed the replay's packets in
// stream order, and viewed between packets.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_battle_world/ship_lookup.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_core/game_version.hpp"
#include "krev_replays/analyzer/decoder.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_meta.hpp"

namespace krev_battle_world {

// Why a battle world could not be built.
struct WorldError {
  enum class Kind : std::uint8_t { InvalidClientVersion };
  Kind kind = Kind::InvalidClientVersion;
  std::string version_text;  // the metadata's clientVersionFromExe
  krev_core::VersionParseError cause = krev_core::VersionParseError::WrongPartCount;

  std::string to_string() const;
};

class BattleWorld {
 public:
  using Decode = std::function<krev_replays::analyzer::DecodedPacket(const krev_replays::analyzer::DecoderContext&,
                                                                     krev_replays::Packet&&)>;

  // `meta`, `provider` and `constants` are borrowed and must outlive the world; without constants the
  // process-wide built-in ones are used. Fails when the metadata's client version does not parse.
  [[nodiscard]] static std::expected<BattleWorld, WorldError> create(
      const krev_replays::ReplayMeta& meta, const dovuzeruro::game_params::GameMetadataProvider& provider,
      const dovuzeruro::rpc::GameConstants* constants = nullptr);

  // The metadata vehicles whose ships the provider knows, in order; each unknown ship logs a warning.
  static ResolvedVehicles resolve_vehicles(const dovuzeruro::game_params::GameMetadataProvider& provider,
                                           const std::vector<krev_replays::VehicleInfoMeta>& vehicles);

  BattleWorld(BattleWorld&&) noexcept = default;
  BattleWorld& operator=(BattleWorld&&) noexcept = default;
  BattleWorld(const BattleWorld&) = delete;
  BattleWorld& operator=(const BattleWorld&) = delete;
  ~BattleWorld();

  // Applies one packet: moves the clock, empties the packet's shot kills, decodes and ingests.
  void process_packet(krev_replays::Packet packet);
  // Frames every packet of a replay's packet data with the build's entity definitions and applies it in stream
  // order. Stops at the first packet that cannot be read; what came before it stays applied. Returns the
  // number of packets applied, or the read error with that number.
  struct StreamError {
    std::size_t applied = 0;
    krev_replays::ParseError error;
  };
  [[nodiscard]] std::expected<std::size_t, StreamError> process_stream(
      std::span<const dovuzeruro::rpc::EntitySpec> entity_specs, std::span<const std::uint8_t> packet_data);
  // Builds the view cache on first use, refreshes it, and returns the view (valid until the next change).
  WorldView view();

  // Sets the consumable inventory of a game entity (spawning it when missing); an empty inventory removes
  // the entity's Consumables and spawns nothing.
  void insert_for_game_id(EntityId game_id, std::vector<ConsumableSlot> inventory);

  // The battle's players by ship entity id.
  const BattlePlayers& battle_players() const { return world_.res<BattlePlayers>(); }
  // One entry per capture-point slot, in slot order; none where the point's entity is gone or has no data.
  std::vector<std::optional<CapturePointData>> capture_point_data() const;

  ComponentWorld& world() { return world_; }
  const ComponentWorld& world() const { return world_; }
  const std::optional<ViewCache>& view_cache() const { return view_cache_; }
  const krev_replays::ReplayMeta& meta() const { return *meta_; }
  const dovuzeruro::game_params::GameMetadataProvider& provider() const { return *provider_; }
  const dovuzeruro::rpc::GameConstants& constants() const { return *constants_; }
  const krev_core::GameVersion& version() const { return version_; }
  const krev_replays::analyzer::DecoderContext& decoder_context() const { return decoder_; }

  // The options, off after construction; set them before the first packet.
  IngestOptions options;
  // Absent after construction; narrows minimap vision and squadron removal to one team.
  std::optional<std::uint64_t> perspective_filter;

  bool& retain_packet_events() { return options.skip_flight_state; }
  std::optional<std::uint64_t>& perspective_team() { return perspective_filter; }

  // Replaces the decoder (tests); an empty function restores the real one.
  void set_decoder(Decode decode) { decode_ = std::move(decode); }

  // What the ingest steps receive: the provider, constants, version, options and perspective filter.
  IngestContext ingest_context() const;

 private:
  BattleWorld(const krev_replays::ReplayMeta& meta, const dovuzeruro::game_params::GameMetadataProvider& provider,
              const dovuzeruro::rpc::GameConstants& constants, krev_core::GameVersion version);

  ComponentWorld world_;
  std::optional<ViewCache> view_cache_;
  krev_replays::analyzer::DecoderContext decoder_;
  Decode decode_;
  const krev_replays::ReplayMeta* meta_;
  // Parsed once: views are taken every game tick during playback.
  dovuzeruro::rpc::GameType game_type_;
  const dovuzeruro::game_params::GameMetadataProvider* provider_;
  const dovuzeruro::rpc::GameConstants* constants_;
  krev_core::GameVersion version_;
  // Heap-held so that the address the ingest context carries survives moves of the world.
  std::unique_ptr<ProviderShipLookup> ships_;
};

}  // namespace krev_battle_world
