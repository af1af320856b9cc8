// A seeded stream of hostile events (huge indices, NaN and negative clocks, wrong value kinds, ids never
// created) must go through the ingest without a crash and leave every list that an index grows within its cap.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/components.hpp"
#include "krev_battle_world/resources.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
namespace events = krev_replays::analyzer::events;
namespace nested = krev_replays::nested;
using dovuzeruro::rpc::Vector3;

// Names the ingest steps look for, mixed with names they do not know.
const char* const kNames[] = {
    "teamsScore", "score",        "missions",      "localWeather", "weather",       "state",        "controlPoints",
    "captureLogic", "points",     "owners",        "drop",         "picked",        "teamWinScore", "hold",
    "period",     "reward",       "cpIndices",     "teamId",       "radius",        "position",     "paramsId",
    "progress",   "isEnabled",    "invaderTeam",   "hasInvaders",  "bothInside",    "componentsState",
    "index",      "controlPoint", "type",          "name",         "battleStage",   "timeLeft",     "winnerTeamId",
    "battleResult", "finishReason", "id",          "privateVehicleState", "ribbons", "ribbonId",   "count",
    "burningFlags", "targetLocalPos", "isAlive",   "isHidden",     "isSuppressed",  "maxHealth",    "health",
    "visibilityFlags", "isInvisible", "crewParams", "shipParamsId", "zoneId",       "data",         "nonsense",
};
// Chosen independently of the properties sent along, so an entity often arrives with properties
// that belong to another type.
const char* const kEntityTypes[] = {"Vehicle",  "BattleLogic", "InteractiveZone", "SmokeScreen",
                                    "Building", "BattleEntity", "Ship",           ""};

// Generates the random events and clocks. All draws come from one engine, so adding, removing or
// reordering a single draw changes everything that follows for the same seed. The sequence is
// repeatable for one build only: the standard leaves the distributions' algorithms and the
// evaluation order of function arguments to the implementation. Values are mixed on purpose, with
// small ranges that make events meet the same entities and slots, and extremes that test the
// limits.
class Hostile {
 public:
  explicit Hostile(std::uint32_t seed) : rng_(seed) {}

  // Gives 0 to n - 1, both included. n must be at least 1, since 0 - 1 would wrap around to the
  // largest 64-bit value.
  std::uint64_t pick(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < static_cast<std::uint64_t>(percent); }

  // Half of the draws are special: NaN, either infinity, a huge negative value or zero, one in ten
  // each. The other half are ordinary values between -3000 and 3000.
  float number() {
    switch (pick(10)) {
      case 0: return std::numeric_limits<float>::quiet_NaN();
      case 1: return std::numeric_limits<float>::infinity();
      case 2: return -std::numeric_limits<float>::infinity();
      case 3: return -1e30F;
      case 4: return 0;
      default: return std::uniform_real_distribution<float>(-3000, 3000)(rng_);
    }
  }
  // Seven draws in ten are 0 to 7, so that lists really fill up and slots are reused. The rest
  // come from values at or next to powers of two and the limits of integer types, where a missing
  // bound check or a wrapping addition would show.
  std::uint64_t index() {
    static const std::uint64_t kEdges[] = {0, 1, 2, 3, 15, 16, 63, 64, 255, 256, 4095, 4096, 100000,
                                           0x7fffffffffffffffULL, 0xffffffffffffffffULL, 0xfffffffeULL};
    return chance(70) ? pick(8) : kEdges[pick(std::size(kEdges))];
  }
  // Mostly 1 to 40, so that separate events hit the same entity. The remaining ids come from
  // nearly the whole 32-bit range and usually name an entity that was never created.
  std::uint32_t id() { return chance(85) ? static_cast<std::uint32_t>(1 + pick(40)) : static_cast<std::uint32_t>(pick(~0U)); }
  std::string name() { return kNames[pick(std::size(kNames))]; }
  Vector3 vec() { return {number(), number(), number()}; }

  // Builds a value of a random kind, regardless of what the property name would call for. Beyond
  // depth 2 only the nine plain kinds can be drawn, so containers nest at most three deep and the
  // recursion ends.
  ArgValue value(int depth = 0) {
    switch (pick(depth > 2 ? 9 : 12)) {
      case 0: return arg::u8(static_cast<std::uint8_t>(pick(256)));
      case 1: return arg::u32(static_cast<std::uint32_t>(index()));
      case 2: return arg::u64(index());
      // The upper half of the range turns negative in the cast: 200 becomes -56.
      case 3: return arg::i8(static_cast<std::int8_t>(pick(256)));
      case 4: return arg::i64(chance(50) ? -static_cast<std::int64_t>(pick(1000)) : static_cast<std::int64_t>(index()));
      case 5: return arg::f32(number());
      case 6: return arg::vec3(number(), number(), number());
      case 7: return arg::vec2(number(), number());
      // The bytes ff and fe never occur in valid UTF-8, so this text cannot be decoded as such.
      case 8: return chance(50) ? arg::str(name()) : arg::text("\xff\xfe" + name());
      case 9: {
        std::vector<ArgValue> elements;
        // The count is drawn once, when the loop starts, and can be 0, so empty arrays occur too.
        for (std::uint64_t n = pick(6); n > 0; --n) elements.push_back(value(depth + 1));
        return arg::array(std::move(elements));
      }
      case 10: {
        std::vector<std::pair<std::string, ArgValue>> fields;
        // Fields are a list of pairs, so one name can turn up twice in the same dictionary.
        for (std::uint64_t n = pick(6); n > 0; --n) fields.emplace_back(name(), value(depth + 1));
        return arg::dict(std::move(fields));
      }
      default: return arg::null_dict();
    }
  }
  PropertyMap properties() {
    PropertyMap map;
    for (std::uint64_t n = pick(8); n > 0; --n) map[name()] = value();
    return map;
  }
  // Zero to three steps that follow no real structure: a key may be applied to an array, an index
  // to a dictionary, and an empty path leads nowhere below the property itself.
  std::vector<krev_replays::PathElement> path() {
    std::vector<krev_replays::PathElement> out;
    for (std::uint64_t n = pick(4); n > 0; --n) {
      if (chance(50)) {
        out.emplace_back(name());
      } else {
        out.emplace_back(index());
      }
    }
    return out;
  }
  krev_replays::NestedUpdate update() {
    switch (pick(4)) {
      case 0: return nested::SetKey{name(), value()};
      case 1: {
        std::vector<ArgValue> values;
        for (std::uint64_t n = pick(5); n > 0; --n) values.push_back(value());
        return nested::SetRange{index(), std::move(values)};
      }
      case 2: return nested::SetElement{index(), value()};
      // The two bounds are independent, so the range can be empty, lie beyond the list or run
      // backwards.
      default: return nested::RemoveRange{index(), index()};
    }
  }
  // Only five account ids, 100 to 104, are spread over about forty common ship ids, and half of
  // the players are called Self. Duplicate accounts and several claimants to one name are
  // therefore frequent.
  PlayerStateData player() {
    PlayerSpec spec;
    spec.ship_entity = id();
    spec.player_id = static_cast<std::int64_t>(pick(5)) + 100;
    spec.name = chance(50) ? "Self" : name();
    spec.team_id = chance(80) ? static_cast<std::int64_t>(pick(3)) : static_cast<std::int64_t>(index());
    spec.max_health = static_cast<std::int64_t>(index());
    spec.ship_params_id = chance(80) ? kDestroyerId + pick(3) : index();
    spec.avatar_id = chance(70) ? id() : 0;
    spec.prebattle_id = static_cast<std::int64_t>(pick(4)) * 300;
    return player_state(spec);
  }

  // Property and nested updates have two case labels each and so come up twice as often as the
  // other kinds. The numbers run from 0 to 25, and 25 is the one that reaches the default.
  DecodedPayload event() {
    switch (pick(26)) {
      case 0: return ev::entity_create(id(), kEntityTypes[pick(std::size(kEntityTypes))], properties(), vec());
      case 1: return ev::entity_enter(id());
      case 2: return ev::entity_leave(id());
      case 3:
      case 4: return ev::entity_property(id(), name(), value());
      case 5:
      case 6: return ev::nested_property(id(), name(), path(), update());
      case 7: return ev::base_player_create(id(), properties());
      case 8: return ev::position(id(), vec(), number());
      case 9: return ev::player_orientation(id(), vec(), number(), chance(80) ? 0 : id());
      case 10: return ev::zone_position(id(), vec());
      case 11: {
        std::vector<PlayerStateData> players;
        for (std::uint64_t n = pick(6); n > 0; --n) players.push_back(player());
        return chance(70) ? ev::arena_state(index(), std::move(players)) : ev::new_players(std::move(players));
      }
      // Half of the senders are 100 to 105, which covers the account ids given out by player()
      // plus one that no player has. The IDS_ prefix makes some messages look like translation
      // keys.
      case 12: return ev::chat(id(), chance(50) ? pick(6) + 100 : index(), name(), chance(30) ? "IDS_" + name() : name());
      // The ids run from -100 to 199, so negative ones are included.
      case 13: return ev::ribbon(dovuzeruro::rpc::Ribbon::from_id(static_cast<std::int32_t>(pick(300)) - 100));
      case 14: return ev::vehicle_death(id(), id());
      case 15: return ev::battle_end(chance(50) ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(pick(256)))
                                                : std::nullopt);
      case 16: {
        std::vector<krev_replays::analyzer::MinimapVision> seen;
        for (std::uint64_t n = pick(5); n > 0; --n) {
          seen.push_back({krev_core::EntityId(id()), number(), number(), number(), chance(20), chance(20), chance(20)});
        }
        return ev::minimap_vision(std::move(seen));
      }
      case 17: {
        std::vector<krev_replays::analyzer::ShotKill> kills;
        for (std::uint64_t n = pick(4); n > 0; --n) {
          krev_replays::analyzer::ShotKill k;
          k.owner_id = id();
          // Shot ids are only 0 to 3, here as well as for shells and torpedoes. Hits therefore
          // often match a shot that was fired, and several live shots can share an id.
          k.shot_id = static_cast<std::uint32_t>(pick(4));
          k.pos = vec();
          kills.push_back(k);
        }
        return ev::shot_kills(id(), std::move(kills));
      }
      case 18:
        return ev::consumable_used(id(), dovuzeruro::rpc::ConsumableType::crashCrew, number());
      case 19: {
        events::SyncGun e;
        e.entity_id = krev_core::EntityId(id());
        e.weapon = static_cast<std::uint32_t>(pick(3));
        // The gun number can be far beyond any ship's guns; the test checks the length of the list
        // that it indexes against kMaxGuns.
        e.gun = static_cast<std::uint32_t>(index());
        e.yaw = number();
        return DecodedPayload{e};
      }
      case 20: {
        events::ArtilleryShots e;
        e.avatar_id = krev_core::AvatarId(id());
        for (std::uint64_t n = pick(3); n > 0; --n) {
          krev_replays::analyzer::ArtillerySalvo s;
          s.owner_id = id();
          s.salvo_id = static_cast<std::uint32_t>(pick(4));
          s.params_id = index();
          // A salvo may have no shots at all, and a shot's start and target are unrelated points
          // that may hold NaN.
          for (std::uint64_t k = pick(4); k > 0; --k) {
            krev_replays::analyzer::ArtilleryShot shot;
            shot.pos = vec();
            shot.tar_pos = vec();
            shot.speed = number();
            shot.shot_id = static_cast<std::uint32_t>(pick(4));
            s.shots.push_back(shot);
          }
          e.salvos.push_back(std::move(s));
        }
        return DecodedPayload{std::move(e)};
      }
      case 21: {
        events::Torpedoes e;
        e.avatar_id = krev_core::AvatarId(id());
        for (std::uint64_t n = pick(3); n > 0; --n) {
          krev_replays::analyzer::TorpedoLaunch t;
          t.owner_id = id();
          t.shot_id = static_cast<std::uint32_t>(pick(4));
          t.pos = vec();
          // Three times in ten the direction is purely vertical, so its horizontal part has zero
          // length and gives no heading or speed along the water.
          t.dir = chance(30) ? Vector3{0, number(), 0} : vec();
          e.torpedoes.push_back(t);
        }
        return DecodedPayload{std::move(e)};
      }
      case 22: {
        events::TorpedoDirection e;
        e.owner_id = id();
        e.shot_id = static_cast<std::uint32_t>(pick(4));
        e.position = vec();
        e.yaw = number();
        e.speed_factor = chance(50) ? 1.0F : number();
        return DecodedPayload{e};
      }
      case 23: {
        // The five hydrophone events share one outer case, so each is drawn about once in 130
        // events.
        switch (pick(5)) {
          case 0: return DecodedPayload{events::DetectionBySurfaceHydrophone{chance(50)}};
          case 1: {
            events::SurfaceHydrophoneUpdate e;
            for (std::uint64_t n = pick(4); n > 0; --n) {
              e.targets.push_back({krev_core::EntityId(id()), {number(), number()},
                                   chance(50) ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(pick(256)))
                                              : std::nullopt});
            }
            e.broadcast = chance(50);
            return DecodedPayload{std::move(e)};
          }
          case 2: return DecodedPayload{events::SurfaceHydrophoneRemoveTarget{krev_core::EntityId(id())}};
          case 3: return DecodedPayload{events::HydrophoneCleared{}};
          default: {
            events::SubmarineHydrophoneTargets e;
            e.source_id = krev_core::EntityId(id());
            e.targets.push_back({index(), krev_core::EntityId(id()), vec(), number(), number()});
            // The lifetime's seconds go up to the largest 64-bit value, so adding it to a clock
            // meets extreme numbers too.
            if (chance(50)) e.lifetime = krev_replays::analyzer::GameDuration{index(), 0};
            return DecodedPayload{std::move(e)};
          }
        }
      }
      // Squadrons and wards are added, moved and removed independently under ids that are mostly 0
      // to 7. A removal can come before its addition, and an id can be added twice.
      case 24: {
        switch (pick(5)) {
          case 0:
            return DecodedPayload{events::AddMinimapSquadron{index(), static_cast<std::uint32_t>(pick(4)),
                                                              krev_core::GameParamId(index()), number(), number(),
                                                              krev_core::EntityId(id())}};
          case 1:
            return DecodedPayload{
                events::UpdateMinimapSquadron{index(), number(), number(), krev_core::EntityId(id())}};
          case 2: return DecodedPayload{events::RemoveMinimapSquadron{index(), krev_core::EntityId(id())}};
          case 3:
            return DecodedPayload{events::WardAdded{index(), vec(), number(), static_cast<std::uint32_t>(pick(4)),
                                                     krev_core::EntityId(id())}};
          default: return DecodedPayload{events::WardRemoved{index(), krev_core::EntityId(id())}};
        }
      }
      default: {
        events::DamagesOnShip e;
        e.entity_id = krev_core::EntityId(id());
        for (std::uint64_t n = pick(4); n > 0; --n) e.damages.push_back({id(), number()});
        return DecodedPayload{std::move(e)};
      }
    }
  }

  // Three percent of the clocks are wild values, returned without being stored in clock_. Stored,
  // a NaN would survive every later addition and leave no usable clock for the rest of the run.
  // Otherwise the clock moves on by 0 to 1.98 seconds, so equal clocks in a row are possible.
  float clock() {
    if (chance(3)) return number();
    clock_ += static_cast<float>(pick(100)) / 50.0F;
    return clock_;
  }

 private:
  std::mt19937_64 rng_;
  // Starts below zero, so the first events carry negative clocks even without a wild value.
  float clock_ = -5;
};

// Each seed gets a fresh world and 25,000 events. Surviving the loop is the first half of the
// test; the checks after it look at the state that is left behind.
TEST(Robustness, HostileEventsNeverCrashAndKeepEveryListWithinItsCap) {
  for (std::uint32_t seed : {1U, 2U, 3U, 4U}) {
    TestBattle t;
    Hostile hostile(seed);
    for (int i = 0; i < 25000; ++i) t.ingest(hostile.event(), hostile.clock());

    const ComponentWorld& w = t.world;
    // These lists grow to fit an index taken from the stream. Since index() can give the largest
    // 64-bit value, an index that got past its cap would ask for an enormous allocation.
    EXPECT_LE(w.res<CapturePointList>().size(), kMaxCapturePoints) << seed;
    EXPECT_LE(w.res<TeamScores>().size(), kMaxTeams) << seed;
    EXPECT_LE(w.res<WeatherZoneList>().size(), kMaxWeatherZones) << seed;
    EXPECT_LE(w.res<SelfPlayerStats>().ribbon_slots.size(), kMaxRibbonSlots) << seed;
    // The store comes as a pointer and is tested first, so a run that leaves no such component
    // behind skips the check.
    if (const auto* smoke = w.store<SmokeScreenState>()) {
      for (const SmokeScreenState& s : smoke->values()) EXPECT_LE(s.points.size(), kMaxSmokePoints) << seed;
    }
    if (const auto* aim = w.store<Aim>()) {
      for (const Aim& a : aim->values()) EXPECT_LE(a.gun_yaws.size(), kMaxGuns) << seed;
    }
    // Only an entity's newest presence interval may be open.
    for (const auto& [id, intervals] : w.res<EntityPresence>().intervals) {
      // Written as k + 1 < size() because size() - 1 would wrap around for an empty list. The last
      // interval is left out, as it alone may still be open.
      for (std::size_t k = 0; k + 1 < intervals.size(); ++k) EXPECT_TRUE(intervals[k].end.has_value()) << seed;
    }
    // The index and the entities agree: every indexed entity is alive and carries its own id.
    for (const auto& [id, entity] : w.res<GameEntityIndex>()) {
      // An assertion rather than an expectation: it ends the test at a dead entity, before the
      // next line dereferences that entity's component.
      ASSERT_TRUE(w.is_alive(entity)) << seed;
      EXPECT_EQ(w.get<GameId>(entity)->id, id) << seed;
    }
    (void)t.battle.view();  // the view's queries run over whatever the stream left behind
  }
}

}  // namespace
}  // namespace krev_battle_world
