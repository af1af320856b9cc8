// The side panels: own statistics (ship card, damage, ribbons, event log) and the team rosters.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "hud_battle.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_minimap_renderer/renderer/host_tables.hpp"

namespace krev_minimap_renderer {
namespace {

using namespace mm_test;
using dovuzeruro::rpc::ConsumableType;
using dovuzeruro::rpc::DamageStatCategory;
using dovuzeruro::rpc::DamageStatWeapon;
using dovuzeruro::rpc::RibbonKind;
using DC = DrawCommand;

// This one option brings the ship card, damage table, ribbons and event log. The log's entries
// still depend on the kill feed and chat options.
MinimapOptions stats_on() {
  MinimapOptions o = all_off();
  o.show_stats_panel = true;
  return o;
}

// A repair party that restores `per_second` for ten seconds.
bw::ConsumableSlot repair_slot(float per_second) {
  bw::ConsumableSlot slot;
  slot.ability_name = "PCY002_RegenCrew";
  slot.kind = ConsumableType::regenCrew;
  slot.max_charges = 3;
  // Set to zero so that the whole repair comes from the next field: 400 per second over ten
  // seconds restores 4000.
  slot.regeneration_hp_speed = 0.0F;
  slot.regeneration_hp_speed_units = per_second;
  slot.work_time = 10;
  slot.reload_time = 60;
  return slot;
}

TEST(StatsPanel, ShipCardHealthAndRepair) {
  struct Case {
    const char* name;
    float health, max_health, pool;
    std::optional<float> repair_per_second;
    bool repairing;
    float ratio, regenerable, reach;
    std::uint8_t heal_state;
  };
  // The regenerable amount is the pool, limited to the health that is missing: 9000 at 12000 of
  // 30000, but 0 at full health. The reach is what one repair can restore, limited to that amount:
  // 400 * 10 = 4000 fits, 2000 * 10 = 20000 is cut to 9000. Without a repair party the reach
  // equals the regenerable amount. State 0 means no repair is at hand, 1 an idle one and 2 a
  // running one.
  const Case cases[] = {
      {"no repair party", 12000, 30000, 9000, std::nullopt, false, 0.4F, 9000, 9000, 0},
      {"a repair within the pool", 12000, 30000, 9000, 400, false, 0.4F, 9000, 4000, 1},
      {"a repair beyond the pool", 12000, 30000, 9000, 2000, false, 0.4F, 9000, 9000, 1},
      {"full health repairs nothing", 30000, 30000, 9000, 400, false, 1, 0, 0, 1},
      // A running repair reaches as far as its remaining 19 seconds.
      {"a running repair", 12000, 30000, 9000, 400, true, 0.4F, 9000, 7600, 2},
      {"a sunk ship is never repairing", 0, 30000, 9000, 400, true, 0, 9000, 7600, 1},
      {"no maximum health gives zeros", 10, 0, 9000, 400, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HudBattle b(stats_on());
    b.w.add_vehicle(1, [&] {
      auto p = ship_props(c.health, c.max_health);
      p.regen_pool = c.pool;
      return p;
    }());
    if (c.repair_per_second) {
      std::vector<Use> uses;
      // Started at 9 for 20 seconds, the use has 19 left at clock 10, and 19 * 400 = 7600. That is
      // longer than the slot's own work time of ten seconds, so the time left is taken from the
      // use.
      if (c.repairing) uses.push_back({ConsumableType::regenCrew, 9, 20});
      b.uses(1, uses, {repair_slot(*c.repair_per_second)});
    }
    // An empty image is enough to check that a silhouette, once set, reaches the card.
    b.r->set_self_silhouette(RgbaImage{});
    const auto cards = of_kind<DC::ShipCard>(b.frame(10));
    ASSERT_EQ(cards.size(), 1U);
    const auto& card = cards[0];
    EXPECT_FLOAT_EQ(card.health_ratio, c.ratio);
    EXPECT_FLOAT_EQ(card.regenerable, c.regenerable);
    EXPECT_FLOAT_EQ(card.heal_reach, c.reach);
    EXPECT_EQ(card.heal_state, c.heal_state);
    EXPECT_EQ(card.player_name, "me");
    // Without a known maximum health the card carries no ship value either; otherwise it is the
    // ship's parameter id.
    EXPECT_EQ(card.builder_value, c.max_health > 0 ? std::optional<std::uint64_t>(kDestroyer) : std::nullopt);
    EXPECT_TRUE(card.silhouette.has_value());
    // The card begins at x = 768, directly to the right of the 768 pixel wide map.
    EXPECT_EQ((std::tuple(card.x, card.y, card.width, card.height)), std::tuple(768, 4, 280, 80));
  }
}

// The game leaves a sunk ship's last health standing (the sample's sunk ship keeps 29,000 of 41,000): from its
// recorded death on, the card shows it sunk.
TEST(StatsPanel, ShipCardOfASunkShipShowsNoHealth) {
  struct Case {
    float clock;
    float health, ratio;
  };
  // The death is recorded at 5 and is in the world from the start, so the frame's clock alone
  // decides. At 4 the card still shows 29000, and at exactly 5 it already shows 0.
  for (const Case& c : {Case{4, 29000, 29000.0F / 41000.0F}, Case{5, 0, 0}, Case{6, 0, 0}}) {
    SCOPED_TRACE(c.clock);
    HudBattle b(stats_on());
    b.w.add_vehicle(1, [] {
      auto p = ship_props(29000, 41000);
      p.regen_pool = 5000;
      return p;
    }());
    b.w.world.res_mut<bw::DeathRecords>()[EntityId(1)] = {std::nullopt, std::nullopt, 5};
    const auto cards = of_kind<DC::ShipCard>(b.frame(c.clock));
    ASSERT_EQ(cards.size(), 1U);
    EXPECT_FLOAT_EQ(cards[0].health, c.health);
    EXPECT_FLOAT_EQ(cards[0].health_ratio, c.ratio);
    // The maximum outlives the ship: just the current health drops to zero.
    EXPECT_FLOAT_EQ(cards[0].max_health, 41000);
  }
}

// The card's health figures stand on its bottom line: the card must end where the damage table begins, or
// they are drawn over its first rows.
TEST(StatsPanel, ShipCardEndsWhereTheDamagePanelBegins) {
  HudBattle b(stats_on());
  b.w.add_vehicle(1, ship_props(40000, 40000));
  const auto list = b.frame(10);
  const auto cards = of_kind<DC::ShipCard>(list);
  const auto damage = of_kind<DC::DamagePanel>(list);
  ASSERT_EQ(cards.size(), 1U);
  ASSERT_EQ(damage.size(), 1U);
  EXPECT_EQ(cards[0].x, damage[0].x);
  // Compares the two panels with each other instead of with fixed numbers, so the layout may move
  // as long as they still meet.
  EXPECT_EQ(cards[0].y + cards[0].height, damage[0].y);
}

TEST(StatsPanel, DamageLinesMergeByTypeAndSkipAllies) {
  HudBattle b(stats_on());
  auto& stats = b.w.world.res_mut<bw::SelfPlayerStats>().damage_stats;
  // The weapon and category are both the key and part of the stored record, so the helper writes
  // them twice to keep the two in step.
  auto add = [&](DamageStatWeapon weapon, DamageStatCategory category, double amount) {
    stats[{weapon, category}] = {weapon, category, 1, amount};
  };
  add(DamageStatWeapon::MAIN_AP, DamageStatCategory::ENEMY, 1000);
  add(DamageStatWeapon::MAIN_AI_AP, DamageStatCategory::ENEMY, 500);
  add(DamageStatWeapon::BURN, DamageStatCategory::ENEMY, 2000);
  add(DamageStatWeapon::TORPEDO, DamageStatCategory::ALLY, 700);
  add(DamageStatWeapon::MAIN_HE, DamageStatCategory::SPOT, 300);
  add(DamageStatWeapon::ANTI_MISSILE, DamageStatCategory::SPOT, 50);
  add(DamageStatWeapon::MISSILE, DamageStatCategory::AGRO, 9000);
  // The whole list is kept because the ribbon panel's place is read from the same frame. Two
  // damage lines, two spotting lines and one potential line at 18 pixels each move it from 154 to
  // 244.
  const auto list = b.frame(10);
  const auto panels = of_kind<DC::DamagePanel>(list);
  ASSERT_EQ(panels.size(), 1U);
  const auto& p = panels[0];
  // Both AP shell types fall into one line, 1000 + 500 = 1500. The larger sum comes first, so FIRE
  // stands above AP although it was added later. The damage to allies appears in none of the three
  // lists.
  EXPECT_EQ(p.damage, (std::vector<DamageLine>{{"FIRE", 2000}, {"AP", 1500}}));
  // A weapon type without a label of its own, here ANTI_MISSILE, is listed as "OTHER".
  EXPECT_EQ(p.spotting, (std::vector<DamageLine>{{"HE", 300}, {"OTHER", 50}}));
  EXPECT_EQ(p.potential, (std::vector<DamageLine>{{"MISSILE", 9000}}));
  EXPECT_EQ(p.spotting_total, 350);
  EXPECT_EQ(p.potential_total, 9000);
  // Five lines push the ribbons down.
  EXPECT_EQ(of_kind<DC::RibbonPanel>(list).at(0).y, 154 + 18 * 5);
}

// Keeps the panel's order, which is what the test below compares.
std::vector<std::string> ribbon_names(const DC::RibbonPanel& panel) {
  std::vector<std::string> out;
  for (const auto& r : panel.ribbons) out.push_back(r.name);
  return out;
}

TEST(StatsPanel, RibbonOrderAndEventLogPlace) {
  struct Case {
    const char* name;
    std::vector<RibbonKind> kinds;
    std::vector<std::string> order;
  };
  // The kinds are given in a different order from the expected one, so the result cannot simply
  // follow the input. The torpedo belt moves: with a penetration ribbon present it stands after
  // it, and without one it comes before even the citadel.
  const Case cases[] = {
      {"the torpedo belt follows the main battery",
       {RibbonKind::MainCaliberPenetration, RibbonKind::Bulge, RibbonKind::Citadel},
       {"Citadel", "Pen", "Torp Belt"}},
      {"without main battery ribbons it keeps its place",
       {RibbonKind::Frag, RibbonKind::Bulge, RibbonKind::Citadel},
       {"Torp Belt", "Citadel", "Destroyed"}},
      {"ribbons without a game name come last",
       {RibbonKind::Buff, RibbonKind::Plane, RibbonKind::Burn, RibbonKind::Crit, RibbonKind::Flood, RibbonKind::Frag,
        RibbonKind::Torpedo},
       {"Fire", "Incap", "Flood", "Destroyed", "Plane", "Torp Hit", "Buff"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HudBattle b(stats_on());
    auto& counts = b.w.world.res_mut<bw::SelfPlayerStats>().ribbon_counts;
    // A count of 2 still takes a single cell: the rows computed below depend on the number of
    // kinds, not of ribbons.
    for (RibbonKind kind : c.kinds) counts[kind] = 2;
    const auto list = b.frame(10);
    // at(0) throws when the panel is missing, which fails the test instead of reading past the
    // end.
    const auto panel = of_kind<DC::RibbonPanel>(list).at(0);
    EXPECT_EQ(ribbon_names(panel), c.order);
    EXPECT_EQ(panel.y, 154);
    const auto feed = of_kind<DC::EventFeed>(list).at(0);
    // Three ribbons share a row, rounded up: 3 kinds give (3 + 2) / 3 = 1 row, 7 give (7 + 2) / 3
    // = 3.
    const int grid_rows = (static_cast<int>(c.kinds.size()) + 2) / 3;
    // The log moves down by 24 pixels a row and shrinks by the same amount, so its lower edge
    // stays at 800. With three rows it starts at 234 and is 566 high.
    EXPECT_EQ(feed.y, 162 + 24 * grid_rows);
    EXPECT_EQ(feed.height, 638 - 24 * grid_rows);
  }
}

TEST(StatsPanel, EventLogListsKillsAndPastChatInClockOrder) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    MinimapOptions o = stats_on();
    // With both feeds off the log is still drawn, but without entries.
    o.show_kill_feed = o.show_chat = on;
    HudBattle b(o);
    auto& kills = b.w.world.res_mut<bw::KillLog>();
    // Added before the earlier kill, so the log has to be sorted by clock. Unlike chat, kills are
    // not cut off at the frame's clock here: this one is expected as the last entry, while the
    // message at 11 is missing.
    kills.push_back({dovuzeruro::rpc::DeathReason::RAM, 50, EntityId(3), EntityId(2)});  // after the clock
    kills.push_back({dovuzeruro::rpc::DeathReason::RAM, 5, EntityId(1), EntityId(3)});
    auto& chat = b.w.world.res_mut<bw::GameChat>();
    // It shares clock 5 with a kill, and the kill comes first.
    chat.push_back(bw::ChatMessage{.clock = 5, .text = "same clock"});
    chat.push_back(bw::ChatMessage{.clock = 2, .text = "early"});
    chat.push_back(bw::ChatMessage{.clock = 11, .text = "later"});
    const auto list = b.frame(10);
    const auto feeds = of_kind<DC::EventFeed>(list);
    ASSERT_EQ(feeds.size(), 1U);
    if (!on) {
      EXPECT_TRUE(feeds[0].entries.empty());
      continue;
    }
    std::vector<std::string> seen;
    for (const auto& e : feeds[0].entries) {
      // An entry holds either a kill or a chat line; get_if gives null for the kind it does not
      // hold, so one of the two branches runs.
      if (const auto* k = std::get_if<KillFeedEntry>(&e)) seen.push_back("kill " + k->victim_name);
      if (const auto* m = std::get_if<ChatLine>(&e)) {
        seen.push_back("chat " + m->message);
        EXPECT_EQ(m->opacity, 1.0F);
      }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"chat early", "kill foe", "chat same clock", "kill friend"}));
  }
}

MinimapOptions rosters_on() {
  MinimapOptions o = all_off();
  o.show_team_rosters = true;
  o.show_stats_panel = true;  // the rosters take its place
  return o;
}

// Names in row order, so that a test can check the sorting and the membership of a panel in one
// comparison.
std::vector<std::string> row_names(const DC::TeamRoster& roster) {
  std::vector<std::string> out;
  for (const auto& row : roster.rows) out.push_back(row.player_name);
  return out;
}

TEST(TeamRosters, SortAfloatFirstThenByClassTypeAndName) {
  constexpr std::uint64_t kCruiserShip = 120;
  HudBattle b(rosters_on());
  b.w.add_player({.entity = 5, .relation = 1, .name = "cru", .ship = kCruiserShip, .species = "Cruiser"});
  b.w.add_player({.entity = 6, .relation = 1, .name = "aaa sunk"});
  b.w.add_player({.entity = 7, .relation = 1, .name = "odd", .ship = 999, .species = "Weird"});
  // The ship is still afloat in the frame at clock 10, yet it is sorted last. The order depends on
  // whether a death is recorded at all, not on the frame's clock, so a row does not change place
  // when its ship sinks. By name alone "aaa sunk" would come first.
  b.w.world.res_mut<bw::DeathRecords>()[EntityId(6)] = {std::nullopt, std::nullopt, 50};  // later than the frame
  const auto list = b.frame(10);
  EXPECT_TRUE(of_kind<DC::SidePanelBackground>(list).empty());
  const auto rosters = of_kind<DC::TeamRoster>(list);
  ASSERT_EQ(rosters.size(), 2U);
  // The ship of an unlisted class leads, then the cruiser, then the destroyers "friend" and "me"
  // by name.
  EXPECT_EQ(row_names(rosters[0]), (std::vector<std::string>{"odd", "cru", "friend", "me", "aaa sunk"}));
  EXPECT_EQ((std::tuple(rosters[0].x, rosters[0].y, rosters[0].width, rosters[0].height, rosters[0].enemy)),
            std::tuple(0, 32, 280, 768, false));
  EXPECT_EQ(row_names(rosters[1]), std::vector<std::string>{"foe"});
  // The enemy panel begins where the left panel and the map end: 280 + 768 = 1048.
  EXPECT_EQ((std::tuple(rosters[1].x, rosters[1].enemy)), std::tuple(1048, true));
  EXPECT_TRUE(of_kind<DC::ShipCard>(list).empty());
}

// A player whom the world does not know yet (a latecomer before joining) has a row from the first frame, with
// the health the player list announced; a row of no clan carries no clan tag.
TEST(TeamRosters, PlayersOfTheWholeBattleHaveRowsBeforeTheyJoin) {
  HudBattle b(rosters_on());
  // add_player serves here to build the records. They are kept, then taken out of the world below,
  // so that battle_players is the sole source of the two latecomers.
  const auto late = b.w.add_player({.entity = 9, .relation = 1, .name = "late", .clan = "SEA"});
  const auto foe = b.w.add_player({.entity = 10, .relation = 2, .name = "late foe", .team = 1, .max_health = 43000});
  b.w.world.res_mut<bw::BattlePlayers>().erase(EntityId(9));
  b.w.world.res_mut<bw::BattlePlayers>().erase(EntityId(10));
  // The world's own foe is in both lists: it keeps one row.
  b.r->battle_players = {
      {EntityId(9), late}, {EntityId(10), foe}, {EntityId(3), b.w.world.res<bw::BattlePlayers>().at(EntityId(3))}};
  const auto rosters = of_kind<DC::TeamRoster>(b.frame(10));
  ASSERT_EQ(rosters.size(), 2U);
  EXPECT_EQ(row_names(rosters[0]), (std::vector<std::string>{"friend", "late", "me"}));
  EXPECT_EQ(row_names(rosters[1]), (std::vector<std::string>{"late foe", "foe"}));  // destroyers first
  EXPECT_EQ(rosters[0].rows[1].clan_tag, "SEA");
  // There is no vehicle and no cached ship for this player, so the announced maximum serves as
  // both current and maximum health.
  const RosterRow& late_foe = rosters[1].rows[0];
  EXPECT_EQ((std::tuple(late_foe.health, late_foe.max_health, late_foe.dead)), std::tuple(43000.0F, 43000.0F, false));
  EXPECT_EQ(late_foe.clan_tag, std::nullopt);
}

TEST(TeamRosters, OnlyAlliesGiveOnlyTheLeftPanel) {
  HudBattle b(rosters_on());
  // Entity 3 is the one enemy HudBattle provides. With it gone the enemy side gets no panel at
  // all, not an empty one.
  b.w.world.res_mut<bw::BattlePlayers>().erase(EntityId(3));
  const auto rosters = of_kind<DC::TeamRoster>(b.frame(10));
  ASSERT_EQ(rosters.size(), 1U);
  EXPECT_FALSE(rosters[0].enemy);
}

TEST(TeamRosters, RowHealthDamageFragsAndNames) {
  HudBattle b(rosters_on());
  b.w.add_player({.entity = 8, .relation = 2, .name = "IDS_BOT_NAME", .team = 1, .bot = true});
  b.w.add_vehicle(2, [] {
    auto p = ship_props(12000, 30000);
    p.regen_pool = 9000;
    p.highlight = 1;
    return p;
  }());
  // Ship 3 has no vehicle record, so its row is expected to show this cached maximum as full
  // health.
  b.r->cached_ships[EntityId(3)] = {20000};
  // The pairs are amount and clock. At clock 10 the first two count, 1000 + 500 = 1500, and the
  // hit at 12 does not. The latest one that counts was at 8, hence two seconds since damage.
  b.r->damage_history[EntityId(1)] = {{1000, 4}, {500, 8}, {700, 12}};
  b.r->damage_history[EntityId(2)] = {{300, 11}};
  b.w.world.res_mut<bw::KillLog>().push_back({dovuzeruro::rpc::DeathReason::RAM, 5, EntityId(1), EntityId(8)});
  // The kill log feeds the killer's frags and the death record feeds the victim's dead flag, so
  // this kill has to be entered in both.
  b.w.world.res_mut<bw::DeathRecords>()[EntityId(8)] = {std::nullopt, std::nullopt, 5};
  b.w.world.res_mut<bw::KillLog>().push_back({dovuzeruro::rpc::DeathReason::RAM, 15, EntityId(1), EntityId(3)});
  const auto rosters = of_kind<DC::TeamRoster>(b.frame(10));
  ASSERT_EQ(rosters.size(), 2U);
  // Looks through both panels, since the caller need not know the side. A missing row is reported
  // as a failure and replaced by a default one, so the later checks still run.
  auto row = [&](std::uint32_t id) {
    for (const auto& roster : rosters) {
      for (const auto& r : roster.rows) {
        if (r.entity_id == id) return r;
      }
    }
    ADD_FAILURE() << "no row " << id;
    return RosterRow{};
  };
  const RosterRow me = row(1);
  EXPECT_EQ(me.frags, 1U);  // the second kill is later than the frame
  EXPECT_EQ(me.damage, 1500);
  EXPECT_EQ(me.damage_known, 1U);
  EXPECT_FLOAT_EQ(me.seconds_since_damage, 2);
  EXPECT_TRUE(me.own_ship);
  EXPECT_EQ(me.ship_icon, "Destroyer");
  EXPECT_EQ(me.ship_id, krev_core::GameParamId(kDestroyer));
  EXPECT_EQ(me.ship_name, "Destroyer_Ship");  // no translation: the parameter's own name
  EXPECT_EQ(me.clan_tag, std::nullopt);       // no clan: no brackets

  const RosterRow ally = row(2);
  // 18000 points are missing, more than the pool, so the pool of 9000 is regenerable in full. This
  // ship has no repair slot, so its reach equals that amount.
  EXPECT_EQ((std::tuple(ally.health, ally.max_health, ally.regenerable, ally.heal_reach)),
            std::tuple(12000.0F, 30000.0F, 9000.0F, 9000.0F));
  EXPECT_EQ(ally.damage, 0);  // its only hit comes later
  EXPECT_EQ(ally.damage_known, 0U);
  EXPECT_TRUE(ally.highlighted);

  const RosterRow enemy = row(3);  // no vehicle record: the cached maximum
  EXPECT_EQ((std::tuple(enemy.health, enemy.max_health, enemy.regenerable)), std::tuple(20000.0F, 20000.0F, 0.0F));
  EXPECT_EQ(enemy.species, static_cast<std::uint8_t>(gp::Species::Submarine));

  const RosterRow bot = row(8);
  EXPECT_EQ(bot.player_name, "IDS_BOT_NAME");  // no translation
  EXPECT_TRUE(bot.dead);
}

TEST(TeamRosters, ConsumableSlotsShowTheirOwnUses) {
  HudBattle b(rosters_on());
  // Both types are known by name alone. One has a slot, the other a running use, so a match that
  // ignored the name would wrongly mark the slot as active.
  const ConsumableType mine = ConsumableType::from_str("customA");
  const ConsumableType other = ConsumableType::from_str("customB");
  bw::ConsumableSlot radar;
  radar.ability_name = "PCY001_Radar";
  radar.kind = ConsumableType::rls;
  radar.max_charges = 2;
  radar.used = 2;
  radar.work_time = 20;
  radar.reload_time = 100;
  bw::ConsumableSlot named;
  named.ability_name = "PCY900_Custom";
  named.kind = mine;
  named.reload_time = 30;
  b.uses(2, {{ConsumableType::rls, 2, 20}, {other, 5, 20}}, {radar, named});
  const auto rosters = of_kind<DC::TeamRoster>(b.frame(10));
  ASSERT_FALSE(rosters.empty());
  const auto& rows = rosters[0].rows;
  // Searched by entity id because a row's position depends on the sorting. Ship 2 is an ally, so
  // the first panel is the right one.
  const auto ally = std::ranges::find(rows, 2U, &RosterRow::entity_id);
  ASSERT_NE(ally, rows.end());
  ASSERT_EQ(ally->consumables.size(), 2U);
  const RosterConsumable& r = ally->consumables[0];
  EXPECT_EQ(r.icon_key, "PCY001_Radar");
  EXPECT_EQ(r.title, "PCY001_Radar");
  EXPECT_EQ(r.charges, 2U);
  EXPECT_TRUE(r.active);
  // Started at 2 for 20 seconds, the radar ends at 22, which leaves 12 at clock 10. The text style
  // is 2 for this running slot and 1 for the idle one below.
  EXPECT_FLOAT_EQ(r.active_seconds, 12);
  EXPECT_EQ(r.text_style, 2);
  // Another name-only consumable is running; this slot's own never ran.
  const RosterConsumable& n = ally->consumables[1];
  EXPECT_FALSE(n.active);
  // The slot was given no maximum number of charges, so the row shows none.
  EXPECT_EQ(n.charges, std::nullopt);
  EXPECT_EQ(n.text_style, 1);
}

TEST(HostTables, DamageHistoryPerDealerAndLastKnownHealth) {
  // The two functions work on a view of the world, so a bare TestWorld without a renderer is
  // enough.
  TestWorld w;
  // Each entry is kept under the ship it names, the dealer; the report came from the damaged ship.
  auto& log = w.world.res_mut<bw::DamageOnShipLog>();
  // Entered with the later hit first: the history has to come out sorted by clock, as amount and
  // clock without the damaged ship.
  log[EntityId(1)] = {{500, EntityId(3), 9}, {100, EntityId(4), 4}};
  log[EntityId(2)] = {{200, EntityId(3), 3}};
  w.add_vehicle(1, ship_props(50, 100));
  // A maximum of 0 stands for a ship whose health is not known at the moment.
  w.add_vehicle(2, ship_props(0, 0));
  const auto view = w.view();
  const DamageHistory history = damage_history_of(view);
  EXPECT_EQ(history.at(EntityId(1)), (std::vector<DamageEvent>{{100, 4}, {500, 9}}));
  EXPECT_EQ(history.at(EntityId(2)), (std::vector<DamageEvent>{{200, 3}}));
  CachedShipRecords records;
  // Seeded before the call because remember_ships updates the records in place: ship 1 gains an
  // entry with 100, while ship 2 must not have its 777 overwritten by 0.
  records[EntityId(2)] = {777};
  remember_ships(records, view);
  EXPECT_EQ(records.at(EntityId(1)).max_health, 100);
  EXPECT_EQ(records.at(EntityId(2)).max_health, 777);  // no known maximum now: the earlier one stays
}

}  // namespace
}  // namespace krev_minimap_renderer
