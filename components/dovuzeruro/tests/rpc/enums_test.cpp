#include "dovuzeruro/rpc/enums.hpp"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "dovuzeruro/rpc/ribbon.hpp"

namespace {

using namespace dovuzeruro::rpc;

TEST(Enums, ParseExactNamesAndKeepOthers) {
  EXPECT_EQ(BattleStage::from_str("FINISHING"), BattleStage::FINISHING);
  EXPECT_EQ(ControlPointType::from_str("EpicenterCP"), ControlPointType::EpicenterCP);
  EXPECT_EQ(InteractiveZoneType::from_str("orbital_strike_zone"), InteractiveZoneType::orbital_strike_zone);
  EXPECT_EQ(ConsumableType::from_str("regenCrew"), ConsumableType::regenCrew);
  EXPECT_EQ(DamageStatCategory::from_str("AGRO"), DamageStatCategory::AGRO);
  EXPECT_EQ(GameType::from_str("ClanBattle"), GameType::ClanBattle);
  EXPECT_EQ(WeaponType::from_str("PINGER"), WeaponType::PINGER);
  EXPECT_EQ(DepthState::from_str("WORKING"), DepthState::SEMI_DEEP_WATER);
  EXPECT_EQ(DepthState::from_str("INVULNERABLE"), DepthState::DEEP_WATER_INVUL);
  EXPECT_EQ(DepthState::from_str("WORKING").name(), "SEMI_DEEP_WATER");

  // Matching is whole-text and case-sensitive; whatever does not match is kept as it came.
  for (std::string_view text : {"Rls", "rls ", "", "clanbattle", "Ranked Battle"}) {
    GameType type = GameType::from_str(text);
    ConsumableType consumable = ConsumableType::from_str(text);
    EXPECT_TRUE(type.is_other()) << text;
    EXPECT_EQ(type.name(), text);
    EXPECT_TRUE(consumable.is_other()) << text;
    EXPECT_EQ(*consumable.other_text(), text);
  }
}

TEST(Enums, KnownValuesOrderBeforeTextsAndHashApart) {
  std::set<DamageStatWeapon> ordered{DamageStatWeapon::from_str("ZZZ"), DamageStatWeapon::ANTI_MISSILE,
                                     DamageStatWeapon::DEFAULT, DamageStatWeapon::from_str("AAA")};
  std::vector<std::string_view> names;
  for (const auto& weapon : ordered) names.push_back(weapon.name());
  EXPECT_EQ(names, (std::vector<std::string_view>{"DEFAULT", "ANTI_MISSILE", "AAA", "ZZZ"}));

  std::unordered_set<DeathReason> reasons{DeathReason::NONE, DeathReason::from_str("NONE"), DeathReason::from_str("0")};
  EXPECT_EQ(reasons.size(), 2u);
  EXPECT_NE(DeathReason::from_str("0"), DeathReason::NONE);
}

TEST(Ribbon, FromIdCoversEveryKeyedKindOnce) {
  std::set<std::string_view> keys;
  std::set<std::uint8_t> kinds;
  for (std::int32_t id = 0; id < 60; ++id) {
    Ribbon ribbon = Ribbon::from_id(id);
    ASSERT_FALSE(ribbon.is_unknown()) << id;
    auto key = Ribbon::game_key(ribbon);
    ASSERT_TRUE(key) << id;
    EXPECT_TRUE(key->starts_with("RIBBON_") || *key == "SHOT_DOWN_MISSILE");
    keys.insert(*key);
    kinds.insert(ribbon.code());
  }
  EXPECT_EQ(keys.size(), 60u);
  EXPECT_EQ(kinds.size(), 60u);
  for (std::uint8_t code : {23, 25, 26}) {
    EXPECT_FALSE(kinds.contains(code));
    EXPECT_EQ(Ribbon::game_key(Ribbon(static_cast<RibbonKind>(code))), std::nullopt);
  }
  EXPECT_EQ(Ribbon::from_id(6).code(), 2);  // the game's fire ribbon
  EXPECT_EQ(Ribbon::game_key(RibbonKind::Shield), "RIBBON_SHIELD");
  EXPECT_EQ(Ribbon::game_key(RibbonKind::ShotDownMissile), "SHOT_DOWN_MISSILE");
}

TEST(Ribbon, UnknownIdsClampAndSortLast) {
  struct Case {
    std::int32_t id;
    std::int8_t carried;
  } cases[] = {{60, 60}, {-1, -1}, {1000, 127}, {-500, -128}, {INT32_MIN, -128}};
  for (const Case& c : cases) {
    Ribbon ribbon = Ribbon::from_id(c.id);
    EXPECT_TRUE(ribbon.is_unknown()) << c.id;
    EXPECT_EQ(ribbon.unknown_id(), c.carried) << c.id;
    EXPECT_EQ(ribbon.code(), 63);
    EXPECT_EQ(Ribbon::game_key(ribbon), std::nullopt);
  }
  EXPECT_LT(Ribbon(RibbonKind::Shield), Ribbon::unknown(-128));
  EXPECT_LT(Ribbon::unknown(-5), Ribbon::unknown(3));
  EXPECT_NE(Ribbon::unknown(3), Ribbon::unknown(4));
  EXPECT_NE(std::hash<Ribbon>{}(Ribbon::unknown(3)), std::hash<Ribbon>{}(Ribbon::unknown(4)));
}

}  // namespace
