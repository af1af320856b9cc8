#pragma once
// Moving a battle forward in game time for the playback thread and the video export: packets are applied
// up to a target clock, the minimap renderer is kept in step (refreshes and one trail sample per game tick),
// and new shell hits are handed to the armor viewers that follow particular ships.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "krev_battle_world/flight_times.hpp"
#include "krev_battle_world/resources/combat.hpp"
#include "krev_battle_world/resources/projectiles.hpp"
#include "krev_core/game_version.hpp"
#include "krev_core/ids.hpp"

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace dovuzeruro::rpc {
struct GameConstants;
}
namespace krev_battle_world {
class WorldView;
namespace merged {
class MergedBattle;
}
}  // namespace krev_battle_world
namespace krev_minimap_renderer {
class MinimapRenderer;
}
namespace krev_replays {
struct ReplayFile;
}

namespace quillhaven::replay::playback {

using krev_core::EntityId;
using krev_battle_world::SalvoFlightTimes;
using ShotHit = krev_battle_world::ShotKillRecord;

// How far past the target clock packets are still read: for seeks, rebuilds and the first frame, and per
// timed step while playing.
inline constexpr float kSeekSlack = 2.0F / 3.0F;
inline constexpr float kPlayingSlack = 1.0F / 60.0F;

struct AdvanceResult {
  bool interrupted = false;
  float clock = 0;  // the clock of the last packet that did not end the advance
  friend bool operator==(const AdvanceResult&, const AdvanceResult&) = default;
};

// The battle and its renderer as advance_battle drives them.
class AdvanceTarget {
 public:
  virtual ~AdvanceTarget() = default;
  // Applies the next packet in clock order: its clock, nothing when none is left, or the failure's text.
  virtual std::expected<std::optional<float>, std::string> advance() = 0;
  // The renderer's per-vehicle refreshes from the battle's current state.
  virtual void refresh() = 0;
  // Refreshes, then records the trail points of the tick that ended at `clock`.
  virtual void sample(float clock) = 0;
  // Every shell hit of the battle so far, in recording order; only grows while one world lives.
  virtual std::span<const ShotHit> shot_hits() const = 0;
};

// Where new shell hits go: one target per followed ship.
class HitStaging {
 public:
  virtual ~HitStaging() = default;
  virtual bool empty() const = 0;
  // Hands one new hit to every target that follows its victim; returns how many took it.
  virtual std::size_t stage(const ShotHit& hit) = 0;
};

// Clears `interrupt`, then applies packets until one lies past `target_clock` + `slack`, the battle ends or
// fails, or a clock-0 packet follows later ones. The interrupt flag is polled (and consumed) before every
// packet; an interrupted advance returns at once without the final refresh.
AdvanceResult advance_battle(AdvanceTarget& battle, float start_clock, float target_clock, float slack,
                             HitStaging& staging, std::uint64_t& event_cursor, std::atomic<bool>& interrupt);

// The same over a merged battle and a minimap renderer. The battle's world must keep its hit log
// (keep_shot_hits) for hits to be staged.
AdvanceResult advance_battle(krev_battle_world::merged::MergedBattle& battle,
                             krev_minimap_renderer::MinimapRenderer& renderer, float start_clock, float target_clock,
                             float slack, HitStaging& staging, std::uint64_t& event_cursor,
                             std::atomic<bool>& interrupt);

// Makes the battle's world record every shell hit; call it before the first packet.
void keep_shot_hits(krev_battle_world::merged::MergedBattle& battle);

// Stages the hits of `hits` from the cursor on and moves the cursor to the end; a list shorter than the
// cursor belongs to a new world and is staged whole. Returns how many hits were new.
std::size_t push_shot_hits_to_staging(std::span<const ShotHit> hits, HitStaging& staging,
                                      std::uint64_t& event_cursor);

// Per ship entity, whether it is afloat (an entity without a ship state counts as not).
using ShipFlags = std::unordered_map<EntityId, bool>;
ShipFlags ship_flags_of(const krev_battle_world::WorldView& view);

// Whether the entity gets a trail point at `clock`: not at or after its death, and only while its ship flag
// is set.
bool is_trail_visible(const krev_battle_world::DeathRecords& death_records, float clock, const ShipFlags& ship_flags,
                      EntityId entity_id);

// Records the trail points of one sample into the renderer: ships with a world position first, then the
// entities known only by their minimap placement. Nothing without a known map size.
void record_trail_sample(krev_minimap_renderer::MinimapRenderer& renderer, const krev_battle_world::WorldView& view,
                         float clock);

// Runs the replay through a throw-away battle world and measures the mean flight time of every salvo, per
// shooter. Each hit counts once. A replay whose client version does not parse gives an empty table.
SalvoFlightTimes collect_salvo_flight_times(const krev_replays::ReplayFile& replay,
                                            const dovuzeruro::game_params::GameMetadataProvider& provider,
                                            const dovuzeruro::rpc::GameConstants& constants,
                                            const krev_core::GameVersion& version);

}  // namespace quillhaven::replay::playback
