/*
 * Checks how a pickled player state becomes a PlayerStateData, how that becomes a ReplayPlayer,
 * and how crew skills and vehicle properties are read. Input comes either as literal pickle bytes,
 * which go through pk::read, raw_state_of and from_raw, or as values built by hand with the small
 * *_value helpers. rook() supplies the common starting state, and FakeLookup stands in for game
 * data with a single known ship. Many player tests depend on both agreeing: the state names ship
 * 900 and the lookup answers to 900.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_set>

#include "dovuzeruro/pickle/reader.hpp"
#include "krev_replays/analyzer/replay_player.hpp"
#include "krev_replays/analyzer/vehicle_props.hpp"
#include "qh_test_log/capture.hpp"

namespace {

namespace pk = dovuzeruro::pickle;
using namespace krev_replays::analyzer;
using krev_core::GameParamId;

// A value made by hand, owning what it refers to.
struct Owned {
  // The order of ownership matters here: value may view text or point through items, and items
  // point at what children keep alive. Once value refers to these members the struct must stay
  // where it is, because moving it can leave a view of a short string pointing at the old object.
  std::string text;
  std::vector<pk::ValuePtr> children;
  std::vector<const pk::Value*> items;
  pk::Value value;
};
// The returned handle points at the inner value but shares ownership of the whole Owned, so the
// text, children and pointer array live as long as anyone holds the value.
pk::ValuePtr own(std::shared_ptr<Owned> o) { return {o, &o->value}; }
pk::ValuePtr int_value(std::int64_t v) { return own(std::make_shared<Owned>(Owned{{}, {}, {}, pk::Value(v)})); }
pk::ValuePtr float_value(double v) { return own(std::make_shared<Owned>(Owned{{}, {}, {}, pk::Value(v)})); }
pk::ValuePtr bool_value(bool v) { return own(std::make_shared<Owned>(Owned{{}, {}, {}, pk::Value(v)})); }
pk::ValuePtr text_value(std::string v) {
  // The string is moved to its final heap place first and viewed afterwards. A view of the
  // parameter, or of the temporary Owned, would dangle once this function returns.
  auto o = std::make_shared<Owned>(Owned{std::move(v), {}, {}, {}});
  o->value = pk::Value(std::string_view(o->text));
  return own(o);
}
pk::ValuePtr list_value(std::vector<pk::ValuePtr> items) {
  auto o = std::make_shared<Owned>(Owned{{}, std::move(items), {}, {}});
  // All pointers are pushed before data() is taken below, since a later push_back could reallocate
  // the array and leave the list pointing at freed memory.
  for (const auto& c : o->children) o->items.push_back(c.get());
  o->value = pk::Value(pk::List{pk::Items(o->items.data(), o->items.size())});
  return own(o);
}

// CPython: pickle.dumps([{"name": "Rook", "accountDBID": 42, "realm": "eu", "crewParams": [123, 4], "avatarId": 7,
//                         "prebattleId": 3, "isConnected": True, "shipParamsId": 900, "teamId": 257}], protocol=2)
const std::string kStatesPickle{
    "\200\002]q\000}q\001(X\004\000\000\000nameq\002X\004\000\000\000Rookq\003X\013\000\000\000accountDBI"
    "Dq\004K*X\005\000\000\000realmq\005X\002\000\000\000euq\006X\012\000\000\000crewParamsq\007]q\010(K{"
    "K\004eX\010\000\000\000avatarIdq\011K\007X\013\000\000\000prebattleIdq\012K\003X\013\000\000\000isCo"
    "nnectedq\013\210X\014\000\000\000shipParamsIdq\014M\204\003X\006\000\000\000teamIdq\015M\001\001ua.",
    195};

// Unwraps the pickle in steps: the root is a list, its front element is the player's dict,
// raw_state_of turns that into a keyed map, and from_raw fills the typed fields. The check is
// EXPECT and not ASSERT because ASSERT macros can only be used in functions that return void.
PlayerStateData rook() {
  // The size is passed along because the pickle holds zero bytes, for example in its length
  // prefixes, and would be cut short if it were handled as a C string.
  auto value = pk::read({reinterpret_cast<const std::uint8_t*>(kStatesPickle.data()), kStatesPickle.size()});
  EXPECT_TRUE(value) << value.error().to_string();
  auto raw = raw_state_of(pk::share(*value, (*value)->sequence()->front()));
  return PlayerStateData::from_raw(std::move(*raw));
}

struct FakeShip final : ShipParam {
  GameParamId id_;
  explicit FakeShip(std::uint64_t id) : id_(id) {}
  GameParamId id() const override { return id_; }
  std::string_view index() const override { return "PXSC001"; }
  std::string_view name() const override { return "Sample Cruiser"; }
  std::string_view species() const override { return "Cruiser"; }
};

// Each hit builds a new FakeShip, so two equal handles in a test mean that the handle was passed
// on, not that the ship was looked up twice.
struct FakeLookup final : GameDataLookup {
  ParamHandle game_param_by_id(GameParamId id) const override {
    if (id.value() != 900) return nullptr;
    return std::make_shared<FakeShip>(900);
  }
};

TEST(PlayerStateData, ReadsThePickledArenaState) {
  const auto s = rook();
  EXPECT_EQ(s.username, "Rook");
  EXPECT_EQ(s.db_id, 42);
  EXPECT_EQ(s.realm, "eu");
  // The pickle stores this as the two bytes 01 01, low byte first, which is 1 + 256 = 257. The
  // field keeps the whole number; only ReplayPlayer::team() narrows it.
  EXPECT_EQ(s.team_id, 257);
  EXPECT_EQ(s.ship_params_id, GameParamId(900));
  ASSERT_TRUE(s.human_properties);
  EXPECT_EQ(s.human_properties->avatar_id, 7u);
  EXPECT_EQ(s.prebattle_id(), 3);
  EXPECT_TRUE(s.human_properties->is_connected);
  // crewParams is the list [123, 4], and the id is its first element.
  EXPECT_EQ(s.crew_params_id(), GameParamId(123));
  // The pickle has neither a shipConfigDump nor a clanColor key: the dump then comes back empty,
  // while the colour falls back to 0.
  EXPECT_FALSE(s.ship_config_dump());
  EXPECT_EQ(s.clan_color(), 0u);
}

TEST(PlayerStateData, NamesAreUtf8WhateverThePickleHeld) {
  // CPython: pickle.dumps([{"name": "R\udc80k", "accountDBID": 42}], protocol=2); the lone surrogate
  // is in its three-byte form.
  std::string p{
      "\200\002]q\000}q\001(X\004\000\000\000nameq\002X\005\000\000\000R\355\262\200kq\003X\013\000\000\000"
      "accountDBIDq\004K*ua.",
      55};
  auto value = pk::read({reinterpret_cast<const std::uint8_t*>(p.data()), p.size()});
  ASSERT_TRUE(value) << value.error().to_string();
  auto raw = raw_state_of(pk::share(*value, (*value)->sequence()->front()));
  ASSERT_TRUE(raw);
  // The three surrogate bytes ED B2 80 become one replacement character, U+FFFD, whose UTF-8 form
  // is EF BF BD; the letters on both sides stay.
  EXPECT_EQ(PlayerStateData::from_raw(std::move(*raw)).username, "R\xEF\xBF\xBDk");
  // Bytes that are not UTF-8 at all never become a name: the pickle is refused, as CPython refuses it.
  p.replace(p.find("R\355\262\200k"), 5, "R\377\376\375k");
  // Five bytes were replaced by five, so the length prefix of the string and the total size still
  // fit. The refusal therefore comes from the bytes themselves and not from a broken frame.
  EXPECT_FALSE(pk::read({reinterpret_cast<const std::uint8_t*>(p.data()), p.size()}));
}

// pickle.dumps([{"zeta": 1, b"name": 2, "name": 3, "alpha": 4, 5: 6, b"\xff": 7, "\u00c9mile": 8,
// b"beta": 9}], protocol=4): bytes keys sort before text keys, so the text "name" comes later and wins.
TEST(PlayerStateData, RawStateKeepsTextAndUtf8BytesKeysInOrder) {
  // The explicit length of 86 keeps the zero bytes of the frame header in the string; without it
  // the string would end at the first of them.
  const std::string p{
      "\x80\x04\x95\x4b\x00\x00\x00\x00\x00\x00\x00\x5d\x94\x7d\x94\x28\x8c\x04\x7a\x65\x74\x61\x94\x4b\x01\x43\x04"
      "\x6e\x61\x6d\x65\x94\x4b\x02\x8c\x04\x6e\x61\x6d\x65\x94\x4b\x03\x8c\x05\x61\x6c\x70\x68\x61\x94\x4b\x04\x4b"
      "\x05\x4b\x06\x43\x01\xff\x94\x4b\x07\x8c\x06\xc3\x89\x6d\x69\x6c\x65\x94\x4b\x08\x43\x04\x62\x65\x74\x61\x94"
      "\x4b\x09\x75\x61\x2e",
      86};
  auto value = pk::read({reinterpret_cast<const std::uint8_t*>(p.data()), p.size()});
  ASSERT_TRUE(value) << value.error().to_string();
  auto raw = raw_state_of(pk::share(*value, (*value)->sequence()->front()));
  ASSERT_TRUE(raw);
  std::vector<std::pair<std::string, std::int64_t>> got;
  // Pairs are collected in iteration order into a vector, so the comparison below checks the order
  // of the map as well as its contents.
  for (const auto& [key, v] : *raw) got.emplace_back(key, *v->as<std::int64_t>());
  // Eight entries shrink to five: the integer key 5 and the byte key FF, which is not UTF-8, are
  // dropped, and the two forms of "name" merge with 3 winning. The accented key comes last because
  // its first byte, C3, is greater than any ASCII letter.
  const std::vector<std::pair<std::string, std::int64_t>> want = {
      {"alpha", 4}, {"beta", 9}, {"name", 3}, {"zeta", 1}, {"\xc3\x89mile", 8}};
  EXPECT_EQ(got, want);
}

TEST(PlayerStateData, RawValueAccessorsCheckShapes) {
  struct Case {
    const char* what;
    pk::ValuePtr crew;
    std::optional<GameParamId> expected;
  } cases[] = {
      {"list starting with an integer", list_value({int_value(123), int_value(4)}), GameParamId(123)},
      {"list starting with text", list_value({text_value("x")}), std::nullopt},
      {"empty list", list_value({}), std::nullopt},
      {"not a list", int_value(5), std::nullopt},
  };
  for (const auto& c : cases) {
    PlayerStateData s;
    // The raw map is written directly, without from_raw, which shows that the accessor looks the
    // key up when called and checks the shape then.
    s.raw_with_names["crewParams"] = c.crew;
    EXPECT_EQ(s.crew_params_id(), c.expected) << c.what;
  }
  PlayerStateData s;
  s.raw_with_names["shipConfigDump"] = list_value({int_value(1), int_value(255)});
  EXPECT_EQ(s.ship_config_dump(), (std::vector<std::uint8_t>{1, 255}));
  // 256 does not fit in a byte. The dump must come back empty; narrowing the element to 0 would
  // yield a plausible but wrong configuration.
  s.raw_with_names["shipConfigDump"] = list_value({int_value(256)});
  EXPECT_FALSE(s.ship_config_dump());
  s.raw_with_names["clanColor"] = int_value(0x99CCFF);
  EXPECT_EQ(s.clan_color(), 0x99CCFFu);
  s.raw_with_names["isAlive"] = int_value(1);
  EXPECT_FALSE(s.is_alive()) << "only a boolean counts";
}

TEST(PlayerStateData, UpdatesInPlaceFromChanges) {
  auto s = rook();
  RawPlayerState changes;
  // The change has no avatarId, yet the flag is applied, because rook() already carries human
  // properties. The pickle says True, so False is a real change.
  changes["isConnected"] = bool_value(false);
  changes["isBot"] = bool_value(true);
  changes["name"] = text_value("Rook2");
  s.update_from(changes);
  EXPECT_FALSE(s.human_properties->is_connected);
  EXPECT_TRUE(s.is_bot);
  EXPECT_EQ(s.username, "Rook2");
  EXPECT_EQ(s.db_id, 42) << "keys absent from the change stay";
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so the range has
// to be handled before the cast. Fractions are cut off (41000.9 gives 41000), NaN gives 0, and
// anything beyond the range sticks to the nearest end; -kMax - 1 is the smallest 64-bit value.
TEST(PlayerStateData, SaturatesAFloatMaxHealth) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    double value;
    std::int64_t want;
  } cases[] = {
      {41000.0, 41000}, {41000.9, 41000}, {std::nan(""), 0}, {kInf, kMax}, {-kInf, -kMax - 1}, {1e300, kMax},
  };
  for (const auto& c : cases) {
    PlayerStateData s;
    s.update_from(RawPlayerState{{"maxHealth", float_value(c.value)}});
    EXPECT_EQ(s.max_health, c.want) << c.value;
  }
}

TEST(PlayerStateData, ReadsEachFieldFromItsOwnKey) {
  // One key at a time among keys that feed nothing: each field comes from its own key and no other field
  // changes. A person's flags count only beside an avatar id.
  const struct {
    const char* key;
    pk::ValuePtr value;
    bool person;
    // Must be false for a default state, since it is also run against the states made for the
    // other keys. A new case therefore needs a value that differs from the field's default.
    std::function<bool(const PlayerStateData&)> holds;
  } cases[] = {
      {"shipId", int_value(2001), false, [](const auto& s) { return s.entity_id == krev_core::EntityId(2001); }},
      {"id", int_value(11), false, [](const auto& s) { return s.player_id == 11; }},
      {"name", text_value("Rook"), false, [](const auto& s) { return s.username == "Rook"; }},
      {"clanTag", text_value("SEA"), false, [](const auto& s) { return s.clan == "SEA"; }},
      {"clanID", int_value(5000), false, [](const auto& s) { return s.clan_id == 5000; }},
      {"realm", text_value("eu"), false, [](const auto& s) { return s.realm == "eu"; }},
      {"accountDBID", int_value(42), false, [](const auto& s) { return s.db_id == 42; }},
      {"teamId", int_value(257), false, [](const auto& s) { return s.team_id == 257; }},
      {"maxHealth", int_value(41000), false, [](const auto& s) { return s.max_health == 41000; }},
      {"isBot", bool_value(true), false, [](const auto& s) { return s.is_bot; }},
      {"isAbuser", bool_value(true), false, [](const auto& s) { return s.is_abuser; }},
      {"isHidden", bool_value(true), false, [](const auto& s) { return s.is_hidden; }},
      {"shipParamsId", int_value(900), false, [](const auto& s) { return s.ship_params_id == GameParamId(900); }},
      {"avatarId", int_value(7), false,
       [](const auto& s) { return s.human_properties && s.human_properties->avatar_id == 7; }},
      {"prebattleId", int_value(3), true, [](const auto& s) { return s.prebattle_id() == 3; }},
      {"isClientLoaded", bool_value(true), true,
       [](const auto& s) { return s.human_properties && s.human_properties->is_client_loaded; }},
      {"isConnected", bool_value(true), true,
       [](const auto& s) { return s.human_properties && s.human_properties->is_connected; }},
  };
  for (const auto& c : cases) {
    // The decoys are near misses of the real keys "id" and "name", so a lookup that ignored case
    // or matched prefixes would meet them.
    RawPlayerState raw{{"ID", int_value(98)}, {"id_", int_value(99)}, {"nam", text_value("x")}, {c.key, c.value}};
    if (c.person) raw.insert_or_assign("avatarId", int_value(7));
    PlayerStateData updated;
    updated.update_from(raw);
    const PlayerStateData made = PlayerStateData::from_raw(raw);
    // Both ways in are held to the same result: from_raw on the map, and update_from on an empty
    // state.
    for (const PlayerStateData* s : {&made, static_cast<const PlayerStateData*>(&updated)}) {
      EXPECT_TRUE(c.holds(*s)) << c.key;
      for (const auto& other : cases) {
        // Comparing addresses works because both loops walk the same array by reference. A
        // person's case also inserts avatar id 7, the very value the avatarId case looks for, so
        // that one is skipped as well.
        const bool expected_too = &other == &c || (c.person && std::string_view(other.key) == "avatarId");
        if (!expected_too) {
          EXPECT_FALSE(other.holds(*s)) << c.key << " also set " << other.key;
        }
      }
    }
    if (c.person) {
      // With the flag still present but the avatar id gone, no human properties may be created.
      raw.erase("avatarId");
      EXPECT_FALSE(PlayerStateData::from_raw(raw).human_properties) << c.key;
    }
  }
}

TEST(ReplayPlayer, IsBuiltOnlyForKnownShips) {
  FakeLookup lookup;
  const auto state = rook();
  {
    qh_test::LogCapture log({"krev_replays::analyzer::replay_player"});
    // The state itself names ship 900, which the lookup knows, but 901 from the vehicle entry is
    // the id that decides, so no player is built and the miss is logged.
    EXPECT_EQ(ReplayPlayer::create(state, {"Rook", 901, 500, 1}, lookup), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"could not find vehicle for player Rook (shipId=901)"});
  }

  auto player = ReplayPlayer::create(state, {"Rook", 900, 500, 1}, lookup);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->relation(), 1u);
  EXPECT_EQ(player->team(), 1) << "the low byte of teamId";
  EXPECT_EQ(player->division(), 3);

  auto spawned = state;
  spawned.ship_params_id.reset();
  // No vehicle entry is passed here, so the ship has to come from the state, and a state without a
  // ship id yields no player.
  EXPECT_EQ(ReplayPlayer::from_spawned_player(spawned, lookup, 2), nullptr);
  EXPECT_NE(ReplayPlayer::from_state(state, lookup, 2), nullptr);
}

TEST(ReplayPlayer, EqualByAccountAndRealm) {
  FakeLookup lookup;
  auto a = ReplayPlayer::from_state(rook(), lookup, 0);
  auto same_account = rook();
  same_account.username = "renamed";
  auto b = ReplayPlayer::from_state(same_account, lookup, 2);
  auto other_realm = rook();
  other_realm.realm = "na";
  auto c = ReplayPlayer::from_state(other_realm, lookup, 0);
  auto no_realm = rook();
  no_realm.realm.reset();
  auto d = ReplayPlayer::from_state(no_realm, lookup, 0);

  EXPECT_TRUE(*a == *b);
  EXPECT_FALSE(*a == *c);
  EXPECT_FALSE(*a == *d);
  EXPECT_EQ(a->hash(), b->hash());
  // The custom hash and equality look through the pointers; the defaults would compare addresses
  // and keep all four. Here b is dropped as a duplicate of a, although its name and relation
  // differ, while "eu", "na" and no realm count as three different players.
  std::unordered_set<std::shared_ptr<ReplayPlayer>, SharedPlayerHash, SharedPlayerEqual> set{a, b, c, d};
  EXPECT_EQ(set.size(), 3u);
}

TEST(ReplayPlayer, SnapshotIsIndependentAndChangesAreAllOrNothing) {
  FakeLookup lookup;
  auto player = ReplayPlayer::from_state(rook(), lookup, 0);
  // The explicit std::string matters, because any_cast below succeeds only for the exact stored
  // type.
  player->set_summary(std::string("summary"));
  player->update_connection_changes([](auto& changes) {
    changes.push_back({{61, 5}, ConnectionChangeKind::Disconnected, false});
  });
  // Taken between the two connection changes, so the copy must stay at one entry while the player
  // goes on to two.
  auto copy = player->snapshot();
  player->update_connection_changes([](auto& changes) {
    changes.push_back({{90, 0}, ConnectionChangeKind::Connected, true});
  });
  EXPECT_EQ(copy->connection_change_info().size(), 1u);
  EXPECT_EQ(player->connection_change_info().size(), 2u);
  EXPECT_EQ(copy->vehicle(), player->vehicle()) << "the ship parameter is shared";
  EXPECT_EQ(std::any_cast<std::string>(copy->summary()), "summary");

  // The flag is set before the throw on purpose: if the callback edited the live state, is_bot
  // would already be true when the exception left.
  EXPECT_THROW(player->update_end_state([](PlayerStateData& s) {
    s.is_bot = true;
    throw std::runtime_error("change failed");
  }),
               std::runtime_error);
  EXPECT_FALSE(player->end_state()->is_bot) << "a failed change leaves nothing behind";
  player->update_end_state([](PlayerStateData& s) { s.is_bot = true; });
  EXPECT_TRUE(player->end_state()->is_bot);
  EXPECT_FALSE(copy->end_state()->is_bot);
}

TEST(ReplayPlayer, SerializesTheRecord) {
  FakeLookup lookup;
  auto player = ReplayPlayer::from_state(rook(), lookup, 1);
  player->update_connection_changes([](auto& changes) {
    changes.push_back({{61, 5}, ConnectionChangeKind::Disconnected, true});
  });
  auto json = player->serialize();
  ASSERT_TRUE(json) << json.error();
  // Fragments are searched for instead of comparing the whole text, so other keys may be added
  // freely. The closing brace after the vehicle's name still pins that object to end there,
  // without a species.
  for (const char* key : {R"("initial_state":{)", R"("end_state":{)", R"("username":"Rook")",
                          R"("connection_change_info":[{"at_game_duration":{"secs":61,"nanos":5},)"
                          R"("event_kind":"Disconnected","had_death_event":true}])",
                          R"("vehicle":{"id":900,"index":"PXSC001","name":"Sample Cruiser"})"}) {
    EXPECT_NE(json->find(key), std::string::npos) << key << " in " << *json;
  }
  auto pretty = player->serialize(4);
  ASSERT_TRUE(pretty);
  EXPECT_NE(pretty->find("\n    \"initial_state\""), std::string::npos);
}

struct FakeCrew final : CrewSkillTable {
  std::map<std::uint8_t, CrewSkill> skills{{5, {5, "Priority Target", {1, 1, 1, 1, 1, 1}}},
                                           {9, {9, "Concealment", {4, 3, 4, 4, 4, 4}}}};
  // The pointer leads into the map, so it is valid only while this table lives and the entry stays
  // in it.
  const CrewSkill* skill_by_type(std::uint8_t type) const override {
    auto it = skills.find(type);
    return it == skills.end() ? nullptr : &it->second;
  }
};

// The table's map is sorted with 5 before 9, so getting 9 first proves that the order follows the
// ids passed in; 77 is unknown and leaves no gap. A missing table gives no result at all, which
// differs from an empty list.
TEST(ResolveLearnedSkills, KeepsListOrderAndSkipsUnknownIds) {
  FakeCrew crew;
  const std::vector<std::uint8_t> ids{9, 77, 5};
  auto skills = resolve_learned_skills(ids, &crew);
  ASSERT_TRUE(skills);
  ASSERT_EQ(skills->size(), 2u);
  EXPECT_EQ((*skills)[0].name, "Concealment");
  // 3 is the one odd number among this skill's tiers, so a mix-up of the tier fields would show.
  EXPECT_EQ((*skills)[0].tier.auxiliary, 3);
  EXPECT_EQ((*skills)[1].skill_type, 5);
  EXPECT_FALSE(resolve_learned_skills(ids, nullptr));
}

TEST(VehicleProps, StartsFromDefaultsAndIgnoresWhatItCannotRead) {
  const auto& constants = dovuzeruro::rpc::GameConstants::builtin();
  krev_replays::PropertyMap props;
  props["burningFlags"] = dovuzeruro::rpc::ArgValue{std::uint16_t{0xF3}};
  props["health"] = dovuzeruro::rpc::ArgValue{dovuzeruro::rpc::StringValue{{1, 2}}};       // wrong type: ignored
  props["shipConfig"] = dovuzeruro::rpc::ArgValue{dovuzeruro::rpc::BlobValue{{1, 2, 3}}};  // too short: ignored
  props["unknownThing"] = dovuzeruro::rpc::ArgValue{std::uint8_t{1}};
  // One unreadable or unknown property must not spoil the rest: the burning flags are still taken,
  // and the others keep their defaults.
  const auto v = VehicleProps::from_properties(props, {}, constants);
  EXPECT_EQ(v.burning_flags, 0xF3);
  EXPECT_EQ(v.health, 0.0f);
  EXPECT_EQ(v.crew_params_id, GameParamId(0));
  EXPECT_FALSE(v.ship_config);
  EXPECT_FALSE(v.visibility_flags);
}

}  // namespace
