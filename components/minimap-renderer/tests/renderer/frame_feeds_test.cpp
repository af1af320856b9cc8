// Kill feed, chat overlay, timer and battle result.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud_battle.hpp"

namespace krev_minimap_renderer {
namespace {

using namespace mm_test;
using dovuzeruro::rpc::DeathReason;
using DC = DrawCommand;

// Both feeds are on together, so a test of one of them picks its own command type out of the frame
// with of_kind.
MinimapOptions feeds_on() {
  MinimapOptions o = all_off();
  o.show_kill_feed = true;
  o.show_chat = true;
  return o;
}

// The recording player and the ally share a division; a second enemy (4) joins.
struct FeedBattle : HudBattle {
  // Entities 1 and 2 both carry division number 7. That shared number is what gives entity 2
  // kDivisionColour in the tests below, although its relation of 1 marks it as an ordinary ally.
  // Entity 4 gets neither a division nor a clan.
  FeedBattle() : HudBattle(feeds_on()) {
    w.add_player({.entity = 1, .relation = 0, .name = "me", .team = 0, .division = 7});
    w.add_player({.entity = 2,
                  .relation = 1,
                  .name = "friend",
                  .team = 0,
                  .clan = "ABC",
                  .clan_colour = 0x112233,
                  .division = 7});
    w.add_player({.entity = 4, .relation = 2, .name = "other", .team = 1});
  }
  // Appends to the kill log and writes no death record. A test that needs a ship to count as sunk
  // has to fill DeathRecords itself.
  void kill(float clock, std::uint32_t killer, std::uint32_t victim, DeathReason reason = DeathReason::ARTILLERY) {
    w.world.res_mut<bw::KillLog>().push_back({reason, clock, EntityId(killer), EntityId(victim)});
  }
  // The relation is passed in rather than read from the player record, so a case can pair a known
  // player with an unknown relation. The name is made up as "sender2" and the like, which differs
  // from the roster name "friend" and so shows which of the two a chat line uses.
  void say(float clock, std::uint32_t sender, std::optional<std::uint32_t> relation, bw::ChatChannel channel,
           std::string text) {
    bw::ChatMessage m;
    m.clock = clock;
    m.sender_name = "sender" + std::to_string(sender);
    m.sender_relation = relation;
    // A sender who is not in the player list, such as the 0 used for system messages, leaves
    // sender_player unset.
    if (auto it = w.world.res<bw::BattlePlayers>().find(EntityId(sender));
        it != w.world.res<bw::BattlePlayers>().end()) {
      m.sender_player = it->second;
    }
    m.channel = std::move(channel);
    m.text = std::move(text);
    w.world.res_mut<bw::GameChat>().push_back(std::move(m));
  }
};

// Translates the drawn entries back into kill clocks, so that a case can state its expectation in
// seconds. The name "#103" gives 103 - 100 = 3 and thus kill_clocks[3]. This holds just for
// victims numbered from 100 in the order of kill_clocks; at() throws for an index past the end.
std::vector<float> feed_clocks(const DrawCommandList& list, const std::vector<float>& kill_clocks) {
  std::vector<float> out;
  // A frame without a feed command and a feed without entries both give an empty result, so the
  // empty cases do not tell the two apart.
  for (const auto& feed : of_kind<DC::KillFeed>(list)) {
    for (const auto& e : feed.entries) {
      // Victim names carry the kill's index: "#100" + i.
      out.push_back(kill_clocks.at(std::stoul(e.victim_name.substr(1)) - 100));
    }
  }
  return out;
}

TEST(KillFeed, ShowsAtMostFiveKillsOfTheLastTenSecondsOldestFirst) {
  struct Case {
    const char* name;
    std::vector<float> kills;
    float clock;
    std::vector<float> shown;
  };
  // The window includes its far end: at clock 20 a kill at 10 still shows, at 20.01 it is gone. In
  // the last case the ages run from 7 down to 1 second, so it is the limit of five that drops
  // kills 1 and 2. Comparing whole vectors checks the order as well.
  const Case cases[] = {
      {"exactly ten seconds old is shown", {10}, 20, {10}},
      {"older than ten seconds is not", {10}, 20.01F, {}},
      {"a kill after the frame clock is not", {30}, 20, {}},
      {"of seven, the five newest", {1, 2, 3, 4, 5, 6, 7}, 8, {3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeedBattle b;
    (void)b.frame(0);
    for (std::size_t i = 0; i < c.kills.size(); ++i) {
      const auto victim = static_cast<std::uint32_t>(100 + i);
      // Victims from 100 up are not players of this battle, and a kill whose victim has no name is
      // left out of the feed, so each needs a name here. The names go in after the frame at clock
      // 0 because the roster caches are filled once, by the first frame.
      b.r->player_names[EntityId(victim)] = "#" + std::to_string(victim);  // named like the fallback
      b.kill(c.kills[i], 3, victim);
    }
    EXPECT_EQ(feed_clocks(b.frame(c.clock), c.kills), c.shown);
  }
}

TEST(KillFeed, NamesColoursAndUnnamedShips) {
  FeedBattle b;
  b.kill(5, 3, 2, DeathReason::TORPEDO);  // an enemy sinks a division mate
  b.kill(6, 2, 3);                        // the division mate sinks the enemy
  b.kill(7, 1, 4);                        // the own ship
  b.kill(8, 99, 4);                       // an unnamed killer
  b.kill(9, 3, 98);                       // an unnamed victim: never listed
  const auto feeds = of_kind<DC::KillFeed>(b.frame(10));
  ASSERT_EQ(feeds.size(), 1U);
  const auto& e = feeds[0].entries;
  // Five kills went in, all within ten seconds of the frame. The one with the unnamed victim drops
  // out whole, so indices 0 to 3 are the kills at 5, 6, 7 and 8.
  ASSERT_EQ(e.size(), 4U);
  EXPECT_EQ(e[0].killer_name, "foe");
  EXPECT_EQ(e[0].victim_name, "friend");
  EXPECT_EQ(e[0].killer_colour, kEnemyColour);
  EXPECT_EQ(e[0].victim_colour, kDivisionColour);
  EXPECT_EQ(e[0].reason, DeathReason::TORPEDO);
  EXPECT_EQ(e[0].killer_class_icon, "Submarine");
  EXPECT_EQ(e[0].victim_class_icon, "Destroyer");
  EXPECT_FALSE(e[0].killer_friendly);
  EXPECT_TRUE(e[0].victim_friendly);
  // Entity 1 is in division 7 too, yet the own ship's colour takes precedence over the division's.
  EXPECT_EQ(e[2].killer_colour, kSelfColour);
  // A killer without a name keeps the entry, unlike a victim without one: it shows as "#" and the
  // entity id, counts as not friendly and has no class icon.
  EXPECT_EQ(e[3].killer_name, "#99");
  EXPECT_FALSE(e[3].killer_friendly);
  EXPECT_EQ(e[3].killer_class_icon, std::nullopt);
}

TEST(ChatOverlay, FadesOutBetweenThirtyAndThirtyFiveSeconds) {
  struct Case {
    float age;
    std::optional<float> opacity;  // none: not listed
  };
  // Opacity falls in a straight line over five seconds: at age 32.5 it is (35 - 32.5) / 5 = 0.5.
  // At exactly 35 the line is still listed, with opacity 0, and just past that it is gone. Age -1
  // puts the frame at 99, before the message was sent.
  for (const Case c :
       {Case{30, 1.0F}, Case{32.5F, 0.5F}, Case{35, 0.0F}, Case{35.01F, std::nullopt}, Case{-1, std::nullopt}}) {
    SCOPED_TRACE(c.age);
    FeedBattle b;
    b.say(100, 2, 1, bw::ChatChannel::Kind::Team, "hi");
    const auto panels = of_kind<DC::ChatPanel>(b.frame(100 + c.age));
    if (!c.opacity) {
      // With no line left the panel command itself is missing, rather than present and empty.
      EXPECT_TRUE(panels.empty());
      continue;
    }
    ASSERT_EQ(panels.size(), 1U);
    ASSERT_EQ(panels[0].lines.size(), 1U);
    EXPECT_FLOAT_EQ(panels[0].lines[0].opacity, *c.opacity);
  }
}

TEST(ChatOverlay, KeepsTheTenNewestOldestFirst) {
  FeedBattle b;
  // At clock 12 the oldest message is 12 seconds old, well before fading starts, so the limit of
  // ten alone removes "0" and "1".
  for (int i = 0; i < 12; ++i) b.say(static_cast<float>(i), 2, 1, bw::ChatChannel::Kind::Team, std::to_string(i));
  const auto panels = of_kind<DC::ChatPanel>(b.frame(12));
  ASSERT_EQ(panels.size(), 1U);
  std::vector<std::string> texts;
  for (const auto& line : panels[0].lines) texts.push_back(line.message);
  EXPECT_EQ(texts, (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
}

TEST(ChatOverlay, SenderAndChannelColours) {
  struct Case {
    const char* name;
    std::uint32_t sender;
    std::optional<std::uint32_t> relation;
    bw::ChatChannel channel;
    Rgb name_colour;
    Rgb message_colour;
  };
  // The name colour follows the message's relation, the text colour its channel. Sender 3 is an
  // enemy in the player list, but without a relation on the message the name gets kSelfColour, so
  // the player record does not stand in for it.
  const Case cases[] = {
      {"division mate on the division channel", 2, 1, bw::ChatChannel::Kind::Division, kDivisionColour, {255, 215, 0}},
      {"own message on the team channel", 1, 0, bw::ChatChannel::Kind::Team, kSelfColour, {140, 255, 140}},
      {"enemy on the global channel", 3, 2, bw::ChatChannel::Kind::Global, kEnemyColour, {255, 255, 255}},
      {"unknown relation is white", 3, std::nullopt, bw::ChatChannel::Kind::Team, kSelfColour, {140, 255, 140}},
      {"system", 0, std::nullopt, bw::ChatChannel::Kind::System, kSelfColour, {200, 200, 200}},
      {"an unknown channel is grey", 4, 2, bw::ChatChannel::unknown("odd"), kEnemyColour, {200, 200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeedBattle b;
    b.say(5, c.sender, c.relation, c.channel, "text");
    const auto panels = of_kind<DC::ChatPanel>(b.frame(10));
    ASSERT_EQ(panels.size(), 1U);
    EXPECT_EQ(panels[0].lines[0].name_colour, c.name_colour);
    EXPECT_EQ(panels[0].lines[0].message_colour, c.message_colour);
  }
}

TEST(ChatOverlay, ClanAndShipOfTheSender) {
  FeedBattle b;
  b.say(5, 2, 1, bw::ChatChannel::Kind::Team, "with clan");
  b.say(6, 3, 2, bw::ChatChannel::Kind::Team, "no clan");
  b.say(7, 0, std::nullopt, bw::ChatChannel::Kind::System, "no sender");
  const auto panels = of_kind<DC::ChatPanel>(b.frame(10));
  ASSERT_EQ(panels.size(), 1U);
  const auto& lines = panels[0].lines;
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0].clan_tag, "ABC");
  // The packed 0x112233 of the player record is split with its highest byte first.
  EXPECT_EQ(lines[0].clan_colour, (Rgb{0x11, 0x22, 0x33}));
  EXPECT_EQ(lines[0].ship_icon, "Destroyer");
  EXPECT_EQ(lines[0].player_name, "sender2");
  EXPECT_EQ(lines[1].clan_tag, "");
  EXPECT_EQ(lines[1].clan_colour, std::nullopt);
  EXPECT_EQ(lines[1].ship_icon, "Submarine");
  EXPECT_EQ(lines[2].ship_icon, std::nullopt);
  EXPECT_EQ(lines[2].message_font, std::nullopt);  // no fonts installed
}

TEST(Feeds, GiveWayToTheOwnStatisticsPanel) {
  for (const bool rosters : {false, true}) {
    SCOPED_TRACE(rosters);
    MinimapOptions o = feeds_on();
    o.show_stats_panel = true;
    o.show_team_rosters = rosters;
    // FeedBattle fixes its options to feeds_on(), so this test builds a HudBattle itself and fills
    // both logs by hand. With the statistics panel alone both feeds disappear; with the rosters on
    // as well they return, since the rosters take that panel's place.
    HudBattle b(o);
    b.w.world.res_mut<bw::KillLog>().push_back({DeathReason::RAM, 5, EntityId(1), EntityId(3)});
    b.w.world.res_mut<bw::GameChat>().push_back(bw::ChatMessage{.clock = 5, .text = "x"});
    const auto list = b.frame(10);
    EXPECT_EQ(of_kind<DC::KillFeed>(list).size(), rosters ? 1U : 0U);
    EXPECT_EQ(of_kind<DC::ChatPanel>(list).size(), rosters ? 1U : 0U);
  }
}

MinimapOptions timer_on() {
  MinimapOptions o = all_off();
  o.show_timer = true;
  return o;
}

TEST(Timer, CountdownBeforeTheStartAndClockAfter) {
  struct Case {
    const char* name;
    std::uint8_t stage;
    std::optional<std::int64_t> left;
    std::optional<float> start;
    float clock;
    DrawCommandList expected;
  };
  // Stage 1 leads to a countdown, and just when the time left is known and above zero. Stage 0
  // leads to the timer, whose second value is the clock minus the start: 100 - 30 = 70, while 10 -
  // 30 is raised to 0.
  const Case cases[] = {
      {"countdown", 1, 25, std::nullopt, 5, {DC::PreBattleCountdown{25}}},
      {"no countdown at zero", 1, 0, std::nullopt, 5, {}},
      {"no countdown without a time", 1, std::nullopt, std::nullopt, 5, {}},
      {"elapsed from the start", 0, 600, 30, 100, {DC::Timer{600, 70}}},
      {"elapsed is the clock without a start", 0, std::nullopt, std::nullopt, 100, {DC::Timer{std::nullopt, 100}}},
      {"never negative", 0, 600, 30, 10, {DC::Timer{600, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HudBattle b(timer_on());
    auto& match = b.w.world.res_mut<bw::MatchState>();
    match.battle_stage = c.stage;
    match.time_left = c.left;
    match.waiting_stage_clock = c.start;
    // Filtering for both kinds at once also catches a frame that draws a timer next to a
    // countdown.
    EXPECT_EQ((only<DC::Timer, DC::PreBattleCountdown>(b.frame(c.clock))), c.expected);
  }
}

TEST(BattleResult, OutcomeFromTheWinnerAndTheOwnTeam) {
  using dovuzeruro::rpc::FinishType;
  const Rgb orange{255, 165, 0};
  struct Case {
    const char* name;
    bw::MatchWinner winner;
    bool self_team_known;
    std::optional<FinishType> reason;
    std::optional<DC::BattleResult> expected;
  };
  // The third value is the outcome: 0 victory, 1 defeat, 2 draw. The first is the reason: a listed
  // finish type becomes an EndReason number, an unlisted one keeps its text, and a missing one is
  // monostate.
  const Case cases[] = {
      {"running battle", {bw::MatchWinner::Unknown{}}, true, std::nullopt, std::nullopt},
      {"victory",
       {bw::MatchWinner::Team{0}},
       true,
       FinishType::EXTERMINATION,
       DC::BattleResult{HudLabel::EndReason{std::uint8_t{1}}, false, 0, kAllyColour}},
      {"defeat",
       {bw::MatchWinner::Team{1}},
       true,
       FinishType::from_str("NEW_REASON"),
       DC::BattleResult{std::string("NEW_REASON"), false, 1, kEnemyColour}},
      {"no winner is a draw",
       {bw::MatchWinner::NoWinner{}},
       true,
       std::nullopt,
       DC::BattleResult{std::monostate{}, false, 2, orange}},
      {"without the own team every end is a draw",
       {bw::MatchWinner::Team{0}},
       false,
       std::nullopt,
       DC::BattleResult{std::monostate{}, false, 2, orange}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HudBattle b(all_off());
    auto& match = b.w.world.res_mut<bw::MatchState>();
    match.winner = c.winner;
    match.finish_reason = c.reason;
    // Marking the vehicle information as done before the first frame leaves the own team unknown.
    // Team 0 as winner, a victory above, then gives a draw.
    if (!c.self_team_known) b.r->vehicle_info_done = true;
    const auto results = of_kind<DC::BattleResult>(b.frame(10));
    if (!c.expected) {
      EXPECT_TRUE(results.empty());
      continue;
    }
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0], *c.expected);
  }
}

}  // namespace
}  // namespace krev_minimap_renderer
