// Ship properties, burning flags, gun angles, aim and ammunition.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "krev_battle_world/ingest/vehicles.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
namespace events = krev_replays::analyzer::events;

// Drives ship property, player creation, gun angle and ammunition payloads into a small battle and
// checks the ship's VehicleState, its Aim and the burning flag resources. Properties need an
// entity marked as a ship, while an ammunition choice is accepted for any known entity; unknown
// ids never create one. Aim does not exist at first: whichever of the target direction, a gun
// angle or an ammunition choice comes first creates it, and the others must then keep what it
// already holds.
constexpr std::uint32_t kShip = 10;
constexpr std::uint32_t kBuilding = 20;

DecodedPayload sync_gun(std::uint32_t entity, std::uint32_t weapon, std::uint32_t gun, float yaw) {
  return DecodedPayload{events::SyncGun{EntityId(entity), weapon, gun, yaw, 0}};
}
DecodedPayload set_ammo(std::uint32_t entity, std::uint32_t weapon, std::uint64_t ammo) {
  return DecodedPayload{events::SetAmmoForWeapon{EntityId(entity), weapon, GameParamId(ammo), false}};
}

// A battle with one ship (Vehicle and VehicleState, burning flags as given) and one entity that is no ship.
struct Battle : TestBattle {
  // The flags are written straight into the state instead of being ingested, so a test starts from
  // known flags while flags_seen is still false and no change is recorded.
  explicit Battle(std::uint16_t burning_flags = 0) {
    ship = entity_for_game_id(world, EntityId(kShip));
    VehicleState state;
    state.props.burning_flags = burning_flags;
    world.insert(ship, Vehicle{});
    world.insert(ship, state);
    // Known to the index but without Vehicle, so it tells a check for a ship apart from a check
    // for a known id.
    entity_for_game_id(world, EntityId(kBuilding));
  }
  // Dereferences without a check, so it may be called only while the ship still has its
  // VehicleState.
  const VehicleState& state() const { return *world.get<VehicleState>(ship); }
  // Null until the first payload that creates an Aim.
  const Aim* aim() const { return world.get<Aim>(ship); }
  const BurningFlagChanges& changes() const { return world.res<BurningFlagChanges>(); }
  bool flags_seen() const { return world.res<BurningFlagsSeen>().value; }

  Entity ship;
};

TEST(VehicleProperties, RecordsChangesOfTheFourFireSections) {
  Battle b(0b0101);
  // The flags equal the starting ones, so there is no change to record, but the battle is now
  // known to report them.
  b.ingest(ev::entity_property(kShip, "burningFlags", arg::u16(0b0101)), 1.0F);
  EXPECT_TRUE(b.flags_seen());
  EXPECT_TRUE(b.changes().empty()) << "same flags";

  // The value is 0x35, whose low four bits are still 0101. The state keeps the full value, while
  // changes are judged on the low four bits alone.
  b.ingest(ev::entity_property(kShip, "burningFlags", arg::u16(0x30 | 0b0101)), 2.0F);
  EXPECT_TRUE(b.changes().empty()) << "only bits 4 and up changed";
  EXPECT_EQ(b.state().props.burning_flags, 0x35);

  b.ingest(ev::entity_property(kShip, "burningFlags", arg::u16(0xF1)), 3.5F);
  b.ingest(ev::entity_property(kShip, "burningFlags", arg::u16(0)), 7.0F);
  // Old and new flags are both cut to four bits: 0x35 to 0xF1 is recorded as 0101 to 0001. The old
  // value is the one from the packet before, so it must be read before the state is overwritten.
  EXPECT_EQ(b.changes(),
            (BurningFlagChanges{{EntityId(kShip), 3.5F, 0b0101, 0b0001}, {EntityId(kShip), 7.0F, 0b0001, 0}}));

  // Every property goes to the ship's state, not only the burning flags.
  b.ingest(ev::entity_property(kShip, "health", arg::f32(1234.5F)), 8.0F);
  EXPECT_EQ(b.state().props.health, 1234.5F);
}

TEST(VehicleProperties, LeaveOtherEntitiesAlone) {
  Battle b;
  const auto before = digest(b.world);
  const IngestContext context = b.battle.ingest_context();
  // One id is known but is no ship, the other is unknown; neither may gain a component, and 999
  // may not gain an entity.
  for (const std::uint32_t id : {kBuilding, 999U}) {
    ingest_vehicle_property(b.world, events::EntityProperty{EntityId(id), "burningFlags", arg::u16(1)}, 1.0F, context);
    ingest_vehicle_property(b.world, events::EntityProperty{EntityId(id), "targetLocalPos", arg::u8(7)}, 1.0F, context);
    ingest_player_create(b.world, EntityId(id), props({{"burningFlags", arg::u16(1)}}), 1.0F, context);
  }
  EXPECT_EQ(changed_parts(before, digest(b.world)), std::vector<std::string>{});
}

TEST(VehicleProperties, ShipWithoutStateOnlyNotesThatFlagsAreReported) {
  Battle b;
  // Vehicle stays, so the entity still counts as a ship, but there are no old flags to compare
  // with and no change can be formed.
  b.world.remove<VehicleState>(b.ship);
  b.ingest(ev::entity_property(kShip, "burningFlags", arg::u16(3)), 1.0F);
  EXPECT_TRUE(b.flags_seen());
  EXPECT_TRUE(b.changes().empty());
}

TEST(VehicleProperties, TargetLocalPosGivesTheAimDirectionFromItsLowByte) {
  const float pi = 3.1415927F;
  struct Case {
    ArgValue value;
    float yaw;
  };
  // The low byte covers a full turn starting at -pi: yaw is byte * 2 pi / 256 - pi, so 64 gives
  // -pi/2 and 128 gives 0. Wider and signed integers are cut to that byte: 384 is 0x180 and -128
  // is 0x80, both ending in 128.
  const std::vector<Case> cases = {
      {arg::u8(0), -pi},     {arg::u8(128), 0.0F},  {arg::u8(255), 0x1.8efb76p+1F},  // pi - 2 pi / 256 in f32
      {arg::u16(384), 0.0F}, {arg::i8(-128), 0.0F}, {arg::i64(64), -pi / 2},
  };
  for (const auto& c : cases) {
    Battle b;
    b.ingest(ev::entity_property(kShip, "targetLocalPos", c.value), 1.0F);
    ASSERT_NE(b.aim(), nullptr);
    // Compared exactly, so the formula has to be worked out with the same rounding; that is why
    // 255 is given as a hexadecimal float.
    EXPECT_EQ(b.aim()->target_yaw, c.yaw) << c.value.value.index();
    EXPECT_TRUE(b.aim()->gun_yaws.empty());
    EXPECT_TRUE(b.aim()->ammo.empty());
  }

  Battle b;
  b.ingest(ev::entity_property(kShip, "targetLocalPos", arg::f32(1.0F)), 1.0F);
  EXPECT_EQ(b.aim(), nullptr) << "not an integer";
  // Creates the Aim through a gun angle first, so the target direction has something to preserve.
  b.ingest(sync_gun(kShip, 0, 1, 0.5F), 1.0F);
  b.ingest(ev::entity_property(kShip, "targetLocalPos", arg::u8(128)), 2.0F);
  EXPECT_EQ(*b.aim(), (Aim{{0.0F, 0.5F}, 0.0F, {}})) << "an existing aim keeps its gun angles";
}

TEST(PlayerCreate, AppliesTheWholeMapAndRecordsAFireChange) {
  Battle b(0b0010);
  // This map has no burningFlags, so the health is applied but the flags do not count as reported.
  b.ingest(ev::base_player_create(kShip, props({{"health", arg::f32(900.0F)}})), 1.0F);
  EXPECT_FALSE(b.flags_seen());
  EXPECT_EQ(b.state().props.health, 900.0F);

  // Creation compares the fire sections with the state as a single property does: 0010 to 1010 is
  // one change. The targetLocalPos in the same map is ignored for the aim.
  b.ingest(ev::base_player_create(kShip, props({{"burningFlags", arg::u16(0b1010)}, {"targetLocalPos", arg::u8(3)}})),
           4.0F);
  EXPECT_TRUE(b.flags_seen());
  EXPECT_EQ(b.changes(), (BurningFlagChanges{{EntityId(kShip), 4.0F, 0b0010, 0b1010}}));
  EXPECT_EQ(b.aim(), nullptr) << "player creation sets no aim";
}

TEST(SyncGun, KeepsMainBatteryAnglesPerGun) {
  Battle b;
  b.ingest(sync_gun(kShip, 0, 2, 1.25F), 1.0F);
  ASSERT_NE(b.aim(), nullptr);
  // The list grows up to the reported gun, and guns not yet heard of are filled with 0.
  EXPECT_EQ(b.aim()->gun_yaws, (std::vector<float>{0.0F, 0.0F, 1.25F}));
  EXPECT_FALSE(b.aim()->target_yaw.has_value());

  // A lower gun index changes its own entry and must not shorten the list.
  b.ingest(sync_gun(kShip, 0, 0, -0.5F), 2.0F);
  EXPECT_EQ(b.aim()->gun_yaws, (std::vector<float>{-0.5F, 0.0F, 1.25F}));

  const auto before = digest(b.world);
  // Weapon 0 is the main battery, so an angle for weapon 1 is dropped.
  b.ingest(sync_gun(kShip, 1, 0, 3.0F), 3.0F);
  b.ingest(sync_gun(999, 0, 0, 3.0F), 3.0F);
  EXPECT_EQ(changed_parts(before, digest(b.world)), std::vector<std::string>{}) << "other weapon, unknown entity";
}

TEST(SyncGun, DropsGunIndicesPastTheCapWithOneWarningPerWorld) {
  // Runs twice because the warning is remembered per world: were it remembered for the whole
  // process, the second round would log nothing.
  for (int world_number = 0; world_number < 2; ++world_number) {
    qh_test::LogCapture logs({"krev_battle_world::ingest::vehicles"});
    Battle b;
    // The highest index allowed, 63 with the cap of 64, fills the list to its full size.
    b.ingest(sync_gun(kShip, 0, kMaxGuns - 1, 1.0F), 1.0F);
    ASSERT_NE(b.aim(), nullptr);
    EXPECT_EQ(b.aim()->gun_yaws.size(), kMaxGuns);

    const auto before = digest(b.world);
    // The largest index matters as well: adding 1 to it in 32 bits wraps to 0, so a check on the
    // size needed could let it through.
    for (const std::uint32_t gun : {std::uint32_t{kMaxGuns}, 1000U, std::numeric_limits<std::uint32_t>::max()}) {
      b.ingest(sync_gun(kShip, 0, gun, 2.0F), 2.0F);
    }
    EXPECT_EQ(changed_parts(before, digest(b.world)), std::vector<std::string>{});
    ASSERT_EQ(logs.events().size(), 1U) << "world " << world_number;
    EXPECT_EQ(logs.events()[0].level, spdlog::level::warn);
    // The message names gun 64, the first one dropped; the other two leave no trace in the log.
    EXPECT_EQ(logs.messages()[0],
              "dropping gun angles past the gun cap; later ones are dropped silently entity=10 gun=64 cap=64");
  }
}

TEST(SetAmmo, KeepsTheLatestChoicePerWeapon) {
  Battle b;
  b.ingest(set_ammo(kShip, 0, 111), 1.0F);
  ASSERT_NE(b.aim(), nullptr);
  EXPECT_TRUE(b.aim()->gun_yaws.empty());
  EXPECT_FALSE(b.aim()->target_yaw.has_value());

  // Weapon 4 has no named kind, yet its choice is stored and can be found again by its number.
  b.ingest(set_ammo(kShip, 4, 444), 2.0F);
  b.ingest(set_ammo(kShip, 6, 666), 3.0F);
  b.ingest(set_ammo(kShip, 0, 112), 4.0F);
  const auto& ammo = b.aim()->ammo;
  // Four messages, three entries: the second one for weapon 0 replaces 111 with 112.
  EXPECT_EQ(ammo.size(), 3U);
  EXPECT_EQ(ammo.at(AmmoWeapon::Kind::Artillery), GameParamId(112));
  EXPECT_EQ(ammo.at(AmmoWeapon::from_number(4)), GameParamId(444));
  EXPECT_EQ(AmmoWeapon::from_number(4).kind(), AmmoWeapon::Kind::Unknown);
  EXPECT_EQ(ammo.at(AmmoWeapon::Kind::DepthCharges), GameParamId(666));
  EXPECT_FALSE(ammo.contains(AmmoWeapon::from_number(5)));

  // No Vehicle check: any known entity gets an aim; an unknown id gets nothing.
  const Entity building = b.world.res<GameEntityIndex>().at(EntityId(kBuilding));
  b.ingest(set_ammo(kBuilding, 2, 222), 5.0F);
  EXPECT_EQ(b.world.get<Aim>(building)->ammo.at(AmmoWeapon::Kind::Torpedo), GameParamId(222));
  // Counted after the building's ammunition, so a difference could come only from an entity
  // created for id 999.
  const std::size_t entities = b.world.entity_count();
  b.ingest(set_ammo(999, 0, 1), 6.0F);
  EXPECT_EQ(b.world.entity_count(), entities);
}

TEST(VehicleIngest, MarksWhatItWritesChanged) {
  Battle b;
  b.ingest(ev::entity_property(kShip, "burningFlags", arg::u16(1)), 1.0F);
  // Read after the ingest, so it is the tick that the writes above must carry. Systems that look
  // for changes would miss a write that was not marked.
  const auto tick = b.world.tick();
  EXPECT_EQ(b.world.resource_changed_tick<BurningFlagsSeen>(), tick);
  EXPECT_EQ(b.world.resource_changed_tick<BurningFlagChanges>(), tick);
  EXPECT_EQ(b.world.changed_tick<VehicleState>(b.ship), tick);

  b.ingest(sync_gun(kShip, 0, 0, 1.0F), 2.0F);
  b.ingest(set_ammo(kShip, 0, 5), 2.0F);
  EXPECT_EQ(b.world.changed_tick<Aim>(b.ship), b.world.tick());
  // The Aim already exists here, so this checks that updating one is marked as well as creating
  // it.
  b.ingest(ev::entity_property(kShip, "targetLocalPos", arg::u8(0)), 3.0F);
  EXPECT_EQ(b.world.changed_tick<Aim>(b.ship), b.world.tick());
}

}  // namespace
}  // namespace krev_battle_world
