// The game chat: channels, sender resolution and game-text keys.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "dovuzeruro/gettext/catalog.hpp"
#include "krev_battle_world/ingest/chat.hpp"
#include "krev_battle_world/ingest/dispatch.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
using krev_core::GameVersion;
using krev_replays::analyzer::ReplayPlayer;

// With this version a chat sender is compared with player ids.
const GameVersion kCurrent{12, 7, 0, 0};
// Still on the avatar id side: the large last component does not lift 0.11.3 to 0.11.4.
const GameVersion kBeforeAccounts{0, 11, 3, 999};

// Roster: a human (player id 500, avatar 600), a bot whose name is a game text key (player id 501), and a human
// without a name (player id 502, avatar 602). The metadata of the test battle knows player ids 100 to 103.
struct Battle : TestBattle {
  Battle() {
    // "IDS" and "Ally" are in the catalogue on purpose. If the code looked up text that is not a
    // key, it would return "three" or "x" and the tests would notice.
    provider->set_translations(dovuzeruro::gettext::MessageCatalog::from_map(
        {{"IDS_BOT_ALPHA", "Alpha"}, {"IDS_HELLO", "Hello"}, {"IDS", "three"}, {"IDS_", "bare"}, {"Ally", "x"}}));
    human = add({.ship_entity = 1, .player_id = 500, .name = "Alice", .avatar_id = 600}, 1);
    bot = add({.ship_entity = 2, .player_id = 501, .name = "IDS_BOT_ALPHA"}, 2);
    nameless = add({.ship_entity = 3, .player_id = 502, .name = "", .avatar_id = 602}, 2);
  }
  // Returns the same shared player that the world stores, so tests can compare a chat entry's
  // player by identity.
  SharedPlayer add(const PlayerSpec& spec, std::uint32_t relation) {
    auto player = std::make_shared<ReplayPlayer>(player_state(spec), nullptr, relation);
    world.res_mut<BattlePlayers>().emplace(EntityId(spec.ship_entity), player);
    return player;
  }
  // The entry the line gave, or none when it gave none.
  std::optional<ChatMessage> say(std::uint64_t sender, std::string channel, std::string text,
                                 const GameVersion& version = kCurrent) {
    // The version is set on a context made for this call, so each line can be read as if from
    // another game version.
    IngestContext context = battle.ingest_context();
    context.version = version;
    // Whether the line was kept is judged by the growth of the chat, and the new entry is taken
    // from its end.
    const std::size_t before = world.res<GameChat>().size();
    world.advance_tick();
    ingest_event(ev::chat(77, sender, std::move(channel), std::move(text)), world, context, 12.5F);
    if (world.res<GameChat>().size() == before) return std::nullopt;
    return world.res<GameChat>().back();
  }

  SharedPlayer human, bot, nameless;
};

TEST(Chat, ResolvesTheSenderAndTranslatesWhereTheGameSendsKeys) {
  struct Case {
    const char* what;
    std::uint64_t sender;
    const char* text;
    GameVersion version;
    std::string name;
    std::optional<std::uint32_t> relation;
    int player;  // 0 none, 1 human, 2 bot, 3 nameless
    std::string stored_text;
  };
  // Text is translated for bots and for senders without a player in the roster, whether or not the
  // metadata names them. A human found in the roster keeps the text as typed: "IDS_HELLO" from 500
  // stays, from 501 it becomes "Hello". The shortest text looked up is the bare four-byte prefix.
  const std::vector<Case> cases = {
      {"human by player id", 500, "IDS_HELLO", kCurrent, "Alice", 1, 1, "IDS_HELLO"},
      {"bot: name and text translated", 501, "IDS_HELLO", kCurrent, "Alpha", 2, 2, "Hello"},
      {"bot: a key without translation stays", 501, "IDS_NOT_THERE", kCurrent, "Alpha", 2, 2, "IDS_NOT_THERE"},
      {"bot: three bytes are never looked up", 501, "IDS", kCurrent, "Alpha", 2, 2, "IDS"},
      {"bot: four bytes are", 501, "IDS_", kCurrent, "Alpha", 2, 2, "bare"},
      {"found player without a name", 502, "hi", kCurrent, "Unknown", 2, 3, "hi"},
      {"0.11.4 with a build compares player ids", 500, "hi", GameVersion{0, 11, 4, 7}, "Alice", 1, 1, "hi"},
      {"0.11.3 compares avatar ids", 600, "hi", kBeforeAccounts, "Alice", 1, 1, "hi"},
      {"0.11.3: a player id is no avatar id", 500, "hi", kBeforeAccounts, "Unknown", std::nullopt, 0, "hi"},
      {"0.11.3: metadata is not consulted", 101, "hi", kBeforeAccounts, "Unknown", std::nullopt, 0, "hi"},
      {"sender known only in the metadata", 101, "IDS_HELLO", kCurrent, "Ally", 1, 0, "Hello"},
      {"unknown sender", 999, "IDS_HELLO", kCurrent, "Unknown", std::nullopt, 0, "Hello"},
  };
  // Every case gets its own battle, so the roster and the chat start the same each time.
  for (const auto& c : cases) {
    Battle b;
    const auto entry = b.say(c.sender, "battle_team", c.text, c.version);
    ASSERT_TRUE(entry) << c.what;
    // The order must match the numbers used in the player column of the table.
    const SharedPlayer players[] = {nullptr, b.human, b.bot, b.nameless};
    // 77 and 12.5 are the entity id and clock that say passes for every line. The relation stays
    // empty when neither roster nor metadata knows the sender.
    EXPECT_EQ(*entry, (ChatMessage{12.5F, EntityId(77), c.name, c.relation, players[c.player], ChatChannel::Kind::Team,
                                   c.stored_text}))
        << c.what;
  }
}

TEST(Chat, MapsChannelNamesExactly) {
  Battle b;
  // Matching is by exact case, and an unknown name is kept as it came, even the empty one, rather
  // than dropped or mapped to a default.
  const std::vector<std::pair<std::string, ChatChannel>> cases = {
      {"battle_prebattle", ChatChannel::Kind::Division},
      {"battle_common", ChatChannel::Kind::Global},
      {"battle_team", ChatChannel::Kind::Team},
      {"Battle_Team", ChatChannel::unknown("Battle_Team")},
      {"battle_clan", ChatChannel::unknown("battle_clan")},
      {"", ChatChannel::unknown("")},
  };
  // The sender has to be one that gives an entry, because the optional is read without a check.
  for (const auto& [name, channel] : cases) EXPECT_EQ(b.say(500, name, "hi")->channel, channel) << name;
  EXPECT_EQ(b.world.res<GameChat>().size(), cases.size());
}

TEST(Chat, DropsLinesWithoutSender) {
  Battle b;
  // say advances the tick even for a dropped line, so the digest must come out equal across ticks.
  const auto before = digest(b.world);
  EXPECT_FALSE(b.say(0, "battle_team", "hi"));
  // Sender 0 means no entry and no other trace in the world, whereas an unknown sender such as 999
  // is still recorded.
  EXPECT_EQ(changed_parts(before, digest(b.world)), std::vector<std::string>{});
}

TEST(Chat, LogsUnresolvedSendersAndEveryLine) {
  qh_test::LogCapture logs({"krev_battle_world::ingest::chat"});
  Battle b;
  // Gives two messages: the sender matches nobody, and then the line itself is logged with the
  // name "Unknown".
  b.say(999, "battle_clan", "IDS_HELLO");
  b.say(500, "battle_team", "gl hf");
  ASSERT_EQ(logs.events().size(), 3U);
  for (const auto& event : logs.events()) EXPECT_EQ(event.level, spdlog::level::debug);
  // The order matters: the note about the sender comes before its line. The logged text is the
  // translated one, and by_account=true tells that player ids were compared.
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{
                                 "chat sender did not match any player sender=999 by_account=true",
                                 "chat message from Unknown in Unknown(\"battle_clan\"): Hello",
                                 "chat message from Alice in Team: gl hf",
                             }));
  // Writing the chat marks the resource as changed in the tick that the last say started.
  EXPECT_EQ(b.world.resource_changed_tick<GameChat>(), b.world.tick());
}

TEST(Chat, LocalizesOnlyGameTextKeys) {
  Battle b;
  EXPECT_EQ(localize_ids_text(*b.provider, "IDS_HELLO"), "Hello");
  EXPECT_EQ(localize_ids_text(*b.provider, "Ally"), "Ally") << "not a key, though the catalogue has it";
  EXPECT_EQ(localize_ids_text(*b.provider, "IDS"), "IDS");
  EXPECT_EQ(localize_ids_text(*b.provider, ""), "");
  // Without a catalogue the key comes back as it is, not as an empty text.
  EXPECT_EQ(localize_ids_text(*fake_provider(), "IDS_HELLO"), "IDS_HELLO") << "no catalogue";
}

}  // namespace
}  // namespace krev_battle_world
