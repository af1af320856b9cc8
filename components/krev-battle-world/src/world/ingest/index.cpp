/*
 * Maps game ids to world entities and keeps a record of when each id was present. Sightings move
 * last_seen forward, entering opens an interval, and leaving or a long gap closes it;
 * present_throughout then answers from those intervals. A new interval is added only when the last
 * one is closed, so only the last can be open.
 */
#include "krev_battle_world/ingest/index.hpp"

#include <compare>

namespace krev_battle_world {

namespace {
// An entity unseen for longer than this has its open presence interval closed at its last sighting.
constexpr float kPresenceGapSeconds = 10.0F;

bool open(const std::vector<PresenceInterval>& intervals) { return !intervals.empty() && !intervals.back().end; }
}  // namespace

// A known id is returned without a check that its entity is alive, so whoever despawns an entity
// must also erase its index entry, as ingest_entity_leave does.
Entity entity_for_game_id(ComponentWorld& world, EntityId id) {
  const auto& index = world.res<GameEntityIndex>();
  if (const auto it = index.find(id); it != index.end()) return it->second;
  const Entity entity = world.spawn(GameId{id});
  world.res_mut<GameEntityIndex>().emplace(id, entity);
  return entity;
}

void mark_entity_seen(ComponentWorld& world, EntityId id, float clock) {
  auto& presence = world.res_mut<EntityPresence>();
  const auto [it, inserted] = presence.last_seen.try_emplace(id, clock);
  if (inserted) return;
  const float last = it->second;
  // With a last sighting at 40, one at 55 closes the open interval at 40; a gap of exactly 10
  // leaves it open.
  if (clock - last > kPresenceGapSeconds) {
    if (const auto intervals = presence.intervals.find(id);
        intervals != presence.intervals.end() && open(intervals->second)) {
      intervals->second.back().end = last;
    }
  }
  if (std::strong_order(clock, last) == std::strong_ordering::greater) it->second = clock;
}

void mark_entity_entered(ComponentWorld& world, EntityId id, float clock) {
  // This must come first: after a long gap it closes the stale interval, and without that the
  // check below would return and count the gap as presence.
  mark_entity_seen(world, id, clock);
  auto& intervals = world.res_mut<EntityPresence>().intervals[id];
  if (open(intervals)) return;
  intervals.push_back(PresenceInterval{clock, std::nullopt});
}

void mark_entity_left(ComponentWorld& world, EntityId id, float clock) {
  auto& intervals = world.res_mut<EntityPresence>().intervals;
  if (const auto it = intervals.find(id); it != intervals.end() && open(it->second)) it->second.back().end = clock;
}

void ingest_entity_leave(ComponentWorld& world, EntityId id, float clock) {
  const auto& index = world.res<GameEntityIndex>();
  const auto it = index.find(id);
  const bool known = it != index.end() && world.is_alive(it->second);
  // Copied out because the erase below invalidates the iterator.
  const Entity entity = known ? it->second : Entity{};
  if (known && (world.has<SmokeScreen>(entity) || world.has<BuffZone>(entity))) {
    world.res_mut<GameEntityIndex>().erase(id);
    world.despawn(entity);
    return;
  }
  mark_entity_left(world, id, clock);
  // The entity stays alive and indexed, so the same id gets it back later; without a transform it
  // no longer counts in position queries.
  if (known) world.remove<Transform3d>(entity);
}

// A single interval must cover the whole span: with 10 to 20 and 25 to 40, the span 12 to 18
// passes and 18 to 30 does not.
bool EntityPresence::present_throughout(EntityId id, float from, float to) const {
  if (std::strong_order(to, from) == std::strong_ordering::less) return false;
  const auto spans = intervals.find(id);
  if (spans == intervals.end()) return false;
  const auto seen = last_seen.find(id);
  for (const PresenceInterval& span : spans->second) {
    std::optional<float> end = span.end;
    // An open interval reaches only as far as the last sighting.
    if (!end && seen != last_seen.end()) end = seen->second;
    if (!end) continue;
    if (std::strong_order(span.start, from) != std::strong_ordering::greater &&
        std::strong_order(*end, to) != std::strong_ordering::less) {
      return true;
    }
  }
  return false;
}

}  // namespace krev_battle_world
