/*
 * Feeds PacketParser hand-built packet streams, then recorded ones from the sample directory, and
 * compares decoded packets or error kinds with what was sent. The small byte helpers compose
 * payloads that forge::packet frames. The parser keeps state: an entity must be created before a
 * property or method packet can name it, which is why many streams open with create_vehicle. Tests
 * of whole streams go through parse_all_packets, while those that care where reading stops hold
 * their own cursor and call parse_packet or parse_packet_into.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "forge.hpp"
#include "krev_replays/packet.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

namespace rpc = dovuzeruro::rpc;
using forge::Bytes;
using krev_replays::Packet;
using krev_replays::PacketParser;
using krev_replays::ParseError;
using Kind = ParseError::Kind;
namespace packets = krev_replays::packets;
using TK = rpc::ArgType::Kind;

rpc::ArgType t(TK kind) { return rpc::ArgType::scalar(kind); }
// With allow_none set, a presence byte goes before the fields on the wire: 0 for absent with no
// fields following, 1 for present. The tests below treat another value, such as 7, as an error.
rpc::ArgType dict(std::vector<std::pair<std::string, rpc::ArgType>> fields, bool allow_none = false) {
  rpc::ArgType type = t(TK::FixedDict);
  type.allow_none = allow_none;
  for (auto& [name, ft] : fields) type.fields.push_back({name, std::make_shared<const rpc::ArgType>(ft)});
  return type;
}

// Two definitions: an unused one first, so type indices are exercised, and a ship.
std::vector<rpc::EntitySpec> specs() {
  // Account has no properties or methods and takes type index 0, so packets name Vehicle with
  // u16(1), and u16(2) is the first index out of bounds.
  rpc::EntitySpec account;
  account.name = "Account";
  rpc::EntitySpec vehicle;
  vehicle.name = "Vehicle";
  // The server-only entry gets no wire id, so the ids run health 0, teamId 1, state 2. Reordering
  // these entries changes what the packets in the tests mean.
  vehicle.properties = {
      {"secret", t(TK::Uint32), rpc::PropertyFlags::ServerOnly},
      {"health", t(TK::Float32), rpc::PropertyFlags::AllClients},
      {"teamId", t(TK::Int8), rpc::PropertyFlags::AllClients},
      {"state", dict({{"crew", rpc::ArgType::array_of(t(TK::Uint32))}, {"name", t(TK::String)}}),
       rpc::PropertyFlags::OwnClient},
  };
  // Packets address these by position: syncGun 0, receiveShots 1, maybe 2.
  vehicle.client_methods = {
      {"syncGun", {{"weapon", t(TK::Uint8)}, {"gun", t(TK::Uint8)}, {"yaw", t(TK::Float32)}}},
      {"receiveShots", {{"shots", rpc::ArgType::array_of(dict({{"pos", t(TK::Vector3)}, {"id", t(TK::Uint32)}}))}}},
      {"maybe", {{"value", dict({{"x", t(TK::Int32)}}, true)}, {"who", t(TK::UnicodeString)}}},
  };
  return {account, vehicle};
}

Bytes u32(std::uint32_t v) {
  Bytes b;
  forge::put_u32(b, v);
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) forge::put_bytes(out, p);
  return out;
}
Bytes u16(std::uint16_t v) {
  Bytes b;
  forge::put_u16(b, v);
  return b;
}
Bytes u8(std::uint8_t v) { return {v}; }
Bytes f32(float v) {
  Bytes b;
  forge::put_f32(b, v);
  return b;
}
// Writes a 4-byte length and then the raw bytes with no terminator, so "ok" takes six bytes and an
// empty string takes four.
Bytes str(std::string_view s) { return cat({u32(static_cast<std::uint32_t>(s.size())), Bytes(s.begin(), s.end())}); }

// Creates entity 42 of type Vehicle with health 10 and team 1.
Bytes create_vehicle() {
  // The payload is entity id, type index, three position floats, a property count, then pairs of
  // property id and value. Here the count 2 covers id 0 with a 4-byte float and id 1 with a single
  // byte.
  return forge::packet(3, 0.0f, cat({u32(42), u16(1), f32(1), f32(2), f32(3), u16(2), u16(0), f32(10), u16(1), u8(1)}));
}

// Alternates the two definitions by id.
std::uint16_t i_type(std::uint32_t id) { return static_cast<std::uint16_t>(id % 3 == 0 ? 0 : 1); }

// GoogleTest builds a new fixture for each test, so created entities do not leak between tests,
// but within one test they survive from one parse call to the next.
class PacketParserTest : public ::testing::Test {
 protected:
  // Must stay above parser_: members are initialised in declaration order, and parser_ is
  // constructed from this vector.
  std::vector<rpc::EntitySpec> specs_ = specs();
  PacketParser parser_{specs_, {14, 3, 0, 1}};

  [[nodiscard]] std::expected<std::vector<Packet>, ParseError> parse(const Bytes& stream) {
    return krev_replays::parse_all_packets(parser_, stream);
  }
};

TEST_F(PacketParserTest, DecodesTypedPropertiesAndArguments) {
  // A type 6 payload is entity id, property id and value; type 7 is entity id, method id, a
  // one-byte argument count and the arguments. The last two packets both call maybe, first with
  // its dictionary absent (flag 0, no x) and then present (flag 1, then x).
  const Bytes stream = cat({
      create_vehicle(),
      forge::packet(6, 1.5f, cat({u32(42), u16(2), u32(2), u32(7), u32(9), str("ok")})),
      forge::packet(7, 2.0f, cat({u32(42), u16(1), u8(1), u32(1), f32(4), f32(5), f32(6), u32(77)})),
      forge::packet(7, 2.5f, cat({u32(42), u16(2), u8(2), u8(0), str("Wren")})),
      forge::packet(7, 2.5f, cat({u32(42), u16(2), u8(2), u8(1), u32(static_cast<std::uint32_t>(-5)), str("")})),
  });
  auto packets = parse(stream);
  // ASSERT rather than EXPECT, because the lines below dereference the result and index into it.
  ASSERT_TRUE(packets) << packets.error().debug_string();
  ASSERT_EQ(packets->size(), 5u);

  const auto& create = std::get<packets::EntityCreate>((*packets)[0].payload);
  EXPECT_EQ(create.entity_type, "Vehicle");
  EXPECT_EQ(create.position, (rpc::Vector3{1, 2, 3}));
  EXPECT_EQ(create.properties.at("health"), rpc::ArgValue{10.0f});
  EXPECT_EQ(create.properties.at("teamId"), rpc::ArgValue{std::int8_t{1}});

  const auto& state = std::get<packets::EntityProperty>((*packets)[1].payload);
  EXPECT_EQ((*packets)[1].clock, 1.5f);
  EXPECT_EQ(state.property, "state");
  ASSERT_NE(state.value.as_dict(), nullptr);
  EXPECT_EQ(state.value.as_dict()->get("crew")->as_array()->size(), 2u);
  EXPECT_EQ(state.value.as_dict()->get("name")->as_bytes(), "ok");

  const auto& shots = std::get<packets::EntityMethod>((*packets)[2].payload);
  EXPECT_EQ(shots.method, "receiveShots");
  ASSERT_EQ(shots.args.size(), 1u);
  const auto& shot = *shots.args[0].as_array()->at(0).as_dict();
  EXPECT_EQ(*shot.get("pos"), rpc::ArgValue{(rpc::Vector3{4, 5, 6})});
  EXPECT_EQ(shot.get("id")->as_u64(), 77u);

  const auto& none = std::get<packets::EntityMethod>((*packets)[3].payload);
  // An absent dictionary decodes to its own null value, not to a dictionary without fields.
  EXPECT_EQ(none.args[0], rpc::ArgValue{rpc::NullableFixedDict{}});
  EXPECT_EQ(none.args[1].as_bytes(), "Wren");
  const auto& some = std::get<packets::EntityMethod>((*packets)[4].payload);
  // The wire carries 0xFFFFFFFB; the declared Int32 type is what turns it back into -5.
  EXPECT_EQ(some.args[0].as_dict()->get("x")->as_i64(), -5);

  // A property given twice keeps the value given last.
  auto twice = parse(forge::packet(
      3, 0.0f, cat({u32(44), u16(1), f32(0), f32(0), f32(0), u16(3), u16(0), f32(3), u16(1), u8(2), u16(0), f32(4)})));
  ASSERT_TRUE(twice) << twice.error().debug_string();
  const auto& again = std::get<packets::EntityCreate>(twice->at(0).payload);
  // Three wire entries (health 3, teamId 2, health 4) leave two keys.
  EXPECT_EQ(again.properties.size(), 2u);
  EXPECT_EQ(again.properties.at("health"), rpc::ArgValue{4.0f});
  EXPECT_EQ(again.properties.at("teamId"), rpc::ArgValue{std::int8_t{2}});
}

TEST_F(PacketParserTest, FramesTheStreamAndStopsCleanly) {
  // An id and six floats make a 28-byte payload, 40 bytes with the header.
  const Bytes position = forge::packet(9, 3.0f, cat({u32(5), f32(1), f32(0), f32(2), f32(0.5f), f32(0), f32(0)}));
  // A type id the parser does not decode keeps its raw payload, and its size field still lets the
  // stream continue past it. The negative clock must come through unchanged.
  const Bytes unknown = forge::packet(200, -1.0f, {9, 8, 7});
  const Bytes stream = cat({position, unknown});
  std::span<const std::uint8_t> cursor(stream);

  auto first = parser_.parse_packet(cursor);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->type_id, 9u);
  EXPECT_EQ(std::get<packets::Position>((*first)->payload).rotation.x, 0.5f);
  auto second = parser_.parse_packet(cursor);
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->clock, -1.0f);
  EXPECT_EQ(std::get<packets::Unknown>((*second)->payload).bytes, (Bytes{9, 8, 7}));
  auto end = parser_.parse_packet(cursor);
  // A clean end is a success that holds no packet, so the outer result is true and the inner one
  // false. Callers have to test both levels.
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);

  // A stream cut anywhere inside a packet is incomplete, and the cursor stays where it was.
  for (std::size_t cut = 1; cut < position.size(); ++cut) {
    std::span<const std::uint8_t> part(position.data(), cut);
    auto r = parser_.parse_packet(part);
    ASSERT_FALSE(r) << cut;
    EXPECT_EQ(r.error().kind(), Kind::IncompleteReplay) << cut;
    // An unmoved cursor lets a reader retry the same packet once more bytes arrive, which
    // LiveReplayResumesAsItGrows relies on.
    EXPECT_EQ(part.size(), cut);
  }
}

// Each case follows a valid create_vehicle, so entity 42 is known and the packet under test is the
// one that fails. The kind depends on where decoding broke: a bad method argument gives
// RpcValueParseFailed, while a short property value or leftover payload bytes give
// InvalidPacketData. For the server-only case, Vehicle declares four properties but has wire ids 0
// to 2 alone, so id 3 is refused.
TEST_F(PacketParserTest, RejectsBadIdsCountsAndValues) {
  struct Case {
    const char* what;
    Bytes packet;
    Kind kind;
  } cases[] = {
      {"entity type out of bounds", forge::packet(3, 0, cat({u32(1), u16(2), f32(0), f32(0), f32(0), u16(0)})),
       Kind::EntityTypeOutOfBounds},
      {"unknown entity", forge::packet(6, 0, cat({u32(43), u16(0), f32(1)})), Kind::UnknownEntity},
      {"server-only property has no wire id", forge::packet(6, 0, cat({u32(42), u16(3), f32(1)})),
       Kind::PropertyIdOutOfBounds},
      {"method id out of bounds", forge::packet(7, 0, cat({u32(42), u16(3), u8(0)})), Kind::MethodIdOutOfBounds},
      {"argument count drift", forge::packet(7, 0, cat({u32(42), u16(0), u8(2), u8(1), u8(2)})),
       Kind::ExposedMethodMappingDrift},
      {"argument cut short", forge::packet(7, 0, cat({u32(42), u16(0), u8(3), u8(1), u8(2), u16(0)})),
       Kind::RpcValueParseFailed},
      {"array count beyond the payload", forge::packet(7, 0, cat({u32(42), u16(1), u8(1), u32(0xFFFFFFFF)})),
       Kind::RpcValueParseFailed},
      {"string length beyond the payload", forge::packet(7, 0, cat({u32(42), u16(2), u8(2), u8(0), u32(1000)})),
       Kind::RpcValueParseFailed},
      {"bad presence flag", forge::packet(7, 0, cat({u32(42), u16(2), u8(2), u8(7), str("")})),
       Kind::RpcValueParseFailed},
      {"unicode text not UTF-8", forge::packet(7, 0, cat({u32(42), u16(2), u8(2), u8(0), str("\xc3")})),
       Kind::RpcValueParseFailed},
      {"property value cut short", forge::packet(6, 0, cat({u32(42), u16(0), u16(0)})), Kind::InvalidPacketData},
      {"payload longer than its kind", forge::packet(4, 0, cat({u32(42), u8(0)})), Kind::InvalidPacketData},
      {"position longer than its kind",
       forge::packet(9, 0, cat({u32(42), f32(1), f32(2), f32(3), f32(4), f32(5), f32(6), u8(0)})),
       Kind::InvalidPacketData},
      {"position short of its rotation", forge::packet(9, 0, cat({u32(42), f32(1), f32(2), f32(3), f32(4), f32(5)})),
       Kind::InvalidPacketData},
      {"property list count beyond the payload",
       forge::packet(3, 0, cat({u32(1), u16(1), f32(0), f32(0), f32(0), u16(60000)})), Kind::InvalidPacketData},
      {"results beyond the payload", forge::packet(16, 0, cat({u32(50), Bytes{'{', '}'}})),
       Kind::BattleResultsLengthMismatch},
      {"nested index into a dictionary",
       forge::packet(8, 0, cat({u32(42), u16(2), u8(1), u8(1), u32(0), u8(3), u32(0), u32(1)})),
       Kind::UnsupportedInternalPropSet},
      {"nested update of a scalar", forge::packet(8, 0, cat({u32(42), u16(0), u8(0), u8(2), u32(0), f32(1)})),
       Kind::UnsupportedInternalPropSet},
      {"nested unknown field",
       forge::packet(8, 0, cat({u32(42), u16(2), u8(1), u8(0), str("nope"), u8(3), u32(0), u32(0)})),
       Kind::UnsupportedInternalPropSet},
      {"nested bad update kind", forge::packet(8, 0, cat({u32(42), u16(2), u8(0), u8(9)})), Kind::InvalidPacketData},
  };
  for (const auto& c : cases) {
    // A new parser per case keeps entities created by an earlier case, such as one from a partly
    // read packet, out of this one.
    PacketParser parser(specs_, {});
    auto result = krev_replays::parse_all_packets(parser, cat({create_vehicle(), c.packet}));
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().kind(), c.kind) << c.what << ": " << result.error().debug_string();
  }
  PacketParser parser(specs_, {});
  // Picks "argument count drift" by its position, so adding or moving a case above it means
  // changing this index. The loop has already asserted that this case fails, which makes reading
  // error() valid.
  auto drift = krev_replays::parse_all_packets(parser, cat({create_vehicle(), cases[4].packet}));
  EXPECT_EQ(
      drift.error().debug_string(),
      R"(ExposedMethodMappingDrift { method: "syncGun", method_id: 0, entity_type: "Vehicle", expected: 3, got: 2 })");
}

// One parser bounds each array's count by its own element's size, whichever arrays it read before: six
// 4-byte crew ids fit in 24 bytes, two 16-byte shots do not.
TEST_F(PacketParserTest, BoundsEachArrayByItsOwnElements) {
  // Six ids take 24 bytes, and the empty name adds its 4-byte length after them.
  const Bytes crew =
      forge::packet(6, 1, cat({u32(42), u16(2), u32(6), u32(1), u32(2), u32(3), u32(4), u32(5), u32(6), str("")}));
  // A shot is a 12-byte vector and a 4-byte id, so two need 32 bytes and 24 are left. Judged by
  // the 4-byte size of a crew id, the count would wrongly pass.
  const Bytes shots = forge::packet(7, 2, cat({u32(42), u16(1), u8(1), u32(2), Bytes(24, 0)}));
  auto created = parse(cat({create_vehicle(), crew}));
  ASSERT_TRUE(created) << created.error().debug_string();
  // Alternating the two arrays on one parser makes a bound remembered from the other array show
  // up: shots are refused right after crew was read, and crew is read right after shots were
  // refused. Entity 42 stays known from the first parse.
  for (int round = 0; round < 2; ++round) {
    std::span<const std::uint8_t> cursor(shots);
    auto refused = parser_.parse_packet(cursor);
    ASSERT_FALSE(refused) << round;
    const auto* failed = refused.error().get_if<krev_replays::parse_errors::RpcValueParseFailed>();
    ASSERT_NE(failed, nullptr) << refused.error().debug_string();
    // The exact text shows that the count itself was refused, rather than the bytes running out
    // while the second shot was read.
    EXPECT_EQ(failed->error, "array of 2 runs past the 24 bytes left");
    auto again = parse(crew);
    ASSERT_TRUE(again) << round << ": " << again.error().debug_string();
    EXPECT_EQ(std::get<packets::EntityProperty>(again->at(0).payload).value.as_dict()->get("crew")->as_array()->size(),
              6u);
  }
}

TEST_F(PacketParserTest, DecodesNestedUpdatesAlongTheirPath) {
  // After entity and property id, a type 8 payload gives the number of path steps, the steps, and
  // an update kind with its data. Step kind 0 is followed by a field name. Update kind 0 sets a
  // named field, 1 a range, 2 one element, and 3 removes a range. The first update thus walks to
  // crew and writes 11 and 12 from index 1: start 1, count 2, then the values.
  const Bytes stream = cat({
      create_vehicle(),
      forge::packet(8, 1, cat({u32(42), u16(2), u8(1), u8(0), str("crew"), u8(1), u32(1), u32(2), u32(11), u32(12)})),
      forge::packet(8, 1, cat({u32(42), u16(2), u8(0), u8(0), str("name"), str("x")})),
      forge::packet(8, 1, cat({u32(42), u16(2), u8(1), u8(0), str("crew"), u8(2), u32(0), u32(5)})),
      forge::packet(8, 1, cat({u32(42), u16(2), u8(1), u8(0), str("crew"), u8(3), u32(0), u32(1)})),
  });
  auto packets = parse(stream);
  ASSERT_TRUE(packets) << packets.error().debug_string();
  using namespace krev_replays::nested;
  // Index 0 is the create packet, so the updates start at 1.
  const auto& range = std::get<packets::NestedProperty>((*packets)[1].payload);
  EXPECT_EQ(range.property, "state");
  EXPECT_EQ(range.path, (std::vector<krev_replays::PathElement>{std::string("crew")}));
  EXPECT_EQ(std::get<SetRange>(range.update),
            (SetRange{1, {rpc::ArgValue{std::uint32_t{11}}, rpc::ArgValue{std::uint32_t{12}}}}));
  // With zero path steps the target is the state dictionary itself, so the field name travels in
  // the update instead of the path.
  EXPECT_EQ(std::get<SetKey>(std::get<packets::NestedProperty>((*packets)[2].payload).update).name, "name");
  EXPECT_EQ(std::get<SetElement>(std::get<packets::NestedProperty>((*packets)[3].payload).update),
            (SetElement{0, rpc::ArgValue{std::uint32_t{5}}}));
  EXPECT_EQ(std::get<RemoveRange>(std::get<packets::NestedProperty>((*packets)[4].payload).update),
            (RemoveRange{0, 1}));
}

// Every field of the kinds the reuse test below sends.
bool same_packet(const Packet& a, const Packet& b) {
  // Comparing the variant index here is what keeps std::get<P> on b from throwing in the visitor.
  if (a.type_id != b.type_id || a.clock != b.clock || a.payload.index() != b.payload.index()) return false;
  return std::visit(
      [&]<class P>(const P& x) {
        const auto& y = std::get<P>(b.payload);
        if constexpr (std::is_same_v<P, packets::EntityCreate>) {
          return x.entity_id == y.entity_id && x.entity_type == y.entity_type && x.position == y.position &&
                 x.properties == y.properties;
        } else if constexpr (std::is_same_v<P, packets::EntityProperty>) {
          return x.entity_id == y.entity_id && x.property == y.property && x.value == y.value;
        } else if constexpr (std::is_same_v<P, packets::EntityMethod>) {
          return x.entity_id == y.entity_id && x.method == y.method && x.args == y.args;
        } else if constexpr (std::is_same_v<P, packets::NestedProperty>) {
          return x.entity_id == y.entity_id && x.property == y.property && x.path == y.path && x.update == y.update;
        } else if constexpr (std::is_same_v<P, packets::Position>) {
          return x.entity_id == y.entity_id && x.position == y.position && x.rotation == y.rotation;
        } else {
          // A kind without a branch fails loudly instead of passing uncompared; sending a new kind
          // in the reuse test requires adding its branch above.
          ADD_FAILURE() << "kind " << a.payload.index() << " not compared";
          return false;
        }
      },
      a.payload);
}

// One packet kept from call to call holds each packet whole: nothing of the one before stays in it (a longer
// array, a present dictionary, another entity's properties, the arguments of another method).
TEST_F(PacketParserTest, AReusedPacketHoldsOnlyTheLatestPacket) {
  const Bytes position = forge::packet(9, 3.0f, cat({u32(42), f32(1), f32(0), f32(2), f32(0.5f), f32(0), f32(0)}));
  // The order matters, since neighbours differ in what they could leave behind. Crew shrinks from
  // three ids to one, shots go from two to none to one, and the dictionary of maybe goes from x =
  // 5 to absent to 6 to 7. The position packets switch the payload to another kind in between.
  const Bytes stream = cat({
      create_vehicle(),
      forge::packet(3, 0.0f, cat({u32(43), u16(1), f32(0), f32(0), f32(0), u16(1), u16(0), f32(3)})),
      forge::packet(3, 0.0f, cat({u32(43), u16(1), f32(0), f32(0), f32(0), u16(2), u16(0), f32(3), u16(0), f32(5)})),
      forge::packet(6, 1.0f, cat({u32(42), u16(2), u32(3), u32(1), u32(2), u32(3), str("long name")})),
      forge::packet(6, 1.0f, cat({u32(42), u16(2), u32(1), u32(9), str("")})),
      forge::packet(6, 1.0f, cat({u32(43), u16(0), f32(2)})),
      forge::packet(
          7, 2.0f,
          cat({u32(42), u16(1), u8(1), u32(2), f32(4), f32(5), f32(6), u32(77), f32(1), f32(2), f32(3), u32(78)})),
      forge::packet(7, 2.0f, cat({u32(42), u16(1), u8(1), u32(0)})),
      forge::packet(7, 2.0f, cat({u32(42), u16(1), u8(1), u32(1), f32(7), f32(8), f32(9), u32(79)})),
      forge::packet(7, 2.5f, cat({u32(42), u16(2), u8(2), u8(1), u32(5), str("Wren")})),
      position,
      forge::packet(7, 2.5f, cat({u32(42), u16(2), u8(2), u8(0), str("")})),
      forge::packet(7, 2.5f, cat({u32(42), u16(2), u8(2), u8(1), u32(6), str("")})),
      forge::packet(7, 2.5f, cat({u32(42), u16(2), u8(2), u8(1), u32(7), str("")})),
      forge::packet(7, 2.5f, cat({u32(42), u16(0), u8(3), u8(1), u8(2), f32(0.25f)})),
      forge::packet(8, 1, cat({u32(42), u16(2), u8(1), u8(0), str("crew"), u8(1), u32(1), u32(2), u32(11), u32(12)})),
      forge::packet(8, 1, cat({u32(42), u16(2), u8(0), u8(0), str("name"), str("x")})),
      position,
  });
  // The reference packets come from a separate parser, so parser_ meets the stream with no
  // entities and has to create them itself.
  PacketParser fresh_parser(specs_, {});
  auto expected = krev_replays::parse_all_packets(fresh_parser, stream);
  ASSERT_TRUE(expected) << expected.error().debug_string();

  std::span<const std::uint8_t> cursor(stream);
  // Declared outside the loop on purpose: a new Packet per iteration would leave nothing to carry
  // over and the test would prove nothing.
  Packet reused;
  for (std::size_t i = 0; i < expected->size(); ++i) {
    auto more = parser_.parse_packet_into(cursor, reused);
    ASSERT_TRUE(more && *more) << i;
    EXPECT_TRUE(same_packet(reused, (*expected)[i])) << "packet " << i;
  }
  // The loop is bounded by the expected count, so this is what shows that no bytes were left
  // unread.
  EXPECT_TRUE(cursor.empty());
}

// Entities are found again however many there are and whatever their ids.
TEST_F(PacketParserTest, FindsEveryCreatedEntity) {
  Bytes stream;
  std::vector<std::uint32_t> ids;
  // Even steps give small ids, 0 included; odd steps give ids near the top of the range,
  // 0xFFFFEFFF for 1 and 0xFFFFCFFF for 3. The high ones share their low 12 bits, which would
  // crowd a lookup keyed on low bits. The two groups do not overlap, so the 500 ids are distinct.
  for (std::uint32_t i = 0; i < 500; ++i) ids.push_back(i % 2 == 0 ? i : 0xFFFFFFFFu - i * 4096u);
  for (const auto id : ids) {
    forge::put_bytes(stream, forge::packet(3, 0, cat({u32(id), u16(i_type(id)), f32(0), f32(0), f32(0), u16(0)})));
  }
  // Runs after all the creates, so the lookups happen with the full set of entities present.
  for (const auto id : ids) {
    // Property 0 exists on Vehicle alone; Account has no properties, and an update to one would
    // fail the whole parse.
    if (i_type(id) == 1) forge::put_bytes(stream, forge::packet(6, 1, cat({u32(id), u16(0), f32(1)})));
  }
  auto packets = parse(stream);
  ASSERT_TRUE(packets) << packets.error().debug_string();
  for (const auto id : ids) {
    ASSERT_NE(parser_.entity_spec(id), nullptr) << id;
    EXPECT_EQ(parser_.entity_spec(id)->name, i_type(id) == 1 ? "Vehicle" : "Account") << id;
  }
  // Neither id was created: small ids are even, and the high ones start 4096 below the maximum.
  EXPECT_EQ(parser_.entity_spec(1), nullptr);
  EXPECT_EQ(parser_.entity_spec(0xFFFFFFFFu), nullptr);
}

// Property lists of generated entities, ids in any order and some given twice, read into one reused packet:
// each packet's map holds what a std::map filled in wire order holds (a name given again keeps its last value),
// in the same order. The definition's names are out of order by wire id, one name is declared twice (with two
// types) and a server-only property sits among them.
TEST(PacketParserPropertyLists, HoldWhatAMapFilledInWireOrderHolds) {
  rpc::EntitySpec ship;
  ship.name = "Ship";
  const std::vector<std::pair<std::string, TK>> declared = {
      {"zeta", TK::Uint32},
      {"alpha", TK::Float32},
      {"mid", TK::String},
      {"alphabet", TK::Uint32},
      {"Zed", TK::Float32},
      {"mid", TK::Uint32},
      {"longPropertyName_with_more_than_sso", TK::String},
      {"beta", TK::Uint32},
      {"", TK::Uint32},
      {"crew", TK::Array},
  };
  // Sits first but takes no wire id, so declared[i] still has wire id i although it is stored at
  // properties[i + 1].
  ship.properties.push_back({"hidden", t(TK::Uint32), rpc::PropertyFlags::ServerOnly});
  for (const auto& [name, kind] : declared) {
    ship.properties.push_back(
        {name, kind == TK::Array ? rpc::ArgType::array_of(t(TK::Uint32)) : t(kind), rpc::PropertyFlags::AllClients});
  }
  const std::vector<rpc::EntitySpec> defs = {ship};
  PacketParser parser(defs, {});

  // The fixed seed makes a failing run repeatable, and SCOPED_TRACE below reports which entity it
  // was.
  std::mt19937 rng(7);
  // The distribution includes both ends, hence n - 1; n must not be 0, or the subtraction wraps
  // around.
  const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  Packet reused;
  for (std::uint32_t entity = 1; entity <= 3000; ++entity) {
    SCOPED_TRACE(entity);
    // Wire ids: every one in order, every one shuffled, or a random run with repeats.
    std::vector<std::uint16_t> ids;
    switch (entity % 3) {
      case 0:
        for (std::uint16_t id = 0; id < declared.size(); ++id) ids.push_back(id);
        break;
      case 1:
        for (std::uint16_t id = 0; id < declared.size(); ++id) ids.push_back(id);
        std::shuffle(ids.begin(), ids.end(), rng);
        break;
      default:
        // Draws 0 to 19 entries from ten ids, so empty lists and repeated ids both occur.
        for (std::size_t n = below(2 * declared.size()); n > 0; --n)
          ids.push_back(static_cast<std::uint16_t>(below(declared.size())));
    }
    // Assigning through operator[] overwrites, which models the rule that the last value wins.
    // Both "mid" properties, wire ids 2 and 5, share one key, so its value may change type, and a
    // list of all ten ids ends with nine keys.
    std::map<std::string, rpc::ArgValue, std::less<>> expected;
    Bytes list = u16(static_cast<std::uint16_t>(ids.size()));
    for (const auto id : ids) {
      forge::put_bytes(list, u16(id));
      const auto& [name, kind] = declared[id];
      const auto n = static_cast<std::uint32_t>(rng() % 1000);
      switch (kind) {
        case TK::Uint32:
          forge::put_bytes(list, u32(n));
          expected[name] = rpc::ArgValue{n};
          break;
        case TK::Float32:
          forge::put_bytes(list, f32(static_cast<float>(n)));
          expected[name] = rpc::ArgValue{static_cast<float>(n)};
          break;
        case TK::String: {
          // Lengths run from 0 to 19, empty text included.
          const std::string text(n % 20, 'x');
          forge::put_bytes(list, str(text));
          expected[name] = rpc::ArgValue{rpc::StringValue{rpc::Bytes(text.begin(), text.end())}};
          break;
        }
        // Array is the one declared kind left here; it gets 0 to 3 elements.
        default: {
          rpc::ArgValue::Array crew;
          forge::put_bytes(list, u32(n % 4));
          for (std::uint32_t i = 0; i < n % 4; ++i) {
            forge::put_bytes(list, u32(n + i));
            crew.push_back(rpc::ArgValue{n + i});
          }
          expected[name] = rpc::ArgValue{std::move(crew)};
        }
      }
    }
    // Every fifth entity goes out as type 1, which has no position before its list. This also
    // makes the reused packet switch between two payload kinds that both hold a property map.
    const bool player = entity % 5 == 0;
    const Bytes packet = player ? forge::packet(1, 0, cat({u32(entity), u16(0), list}))
                                : forge::packet(3, 0, cat({u32(entity), u16(0), f32(0), f32(0), f32(0), list}));
    std::span<const std::uint8_t> cursor(packet);
    auto more = parser.parse_packet_into(cursor, reused);
    ASSERT_TRUE(more && *more) << more.error().debug_string();
    const auto& got = player ? std::get<packets::BasePlayerCreate>(reused.payload).properties
                             : std::get<packets::EntityCreate>(reused.payload).properties;
    ASSERT_EQ(got.size(), expected.size());
    // Walks both maps in iteration order, so a misplaced key fails even when the contents match.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return a.first == b.first && a.second == b.second;
    })) << "entries out of order";
    // Looks each name up as well, since entries can iterate correctly and still not be found by
    // key.
    for (const auto& [name, value] : expected) EXPECT_EQ(got.at(name), value) << name;

    // A list that fails part way leaves the packet to the next one, which reads whole.
    if (entity % 7 == 0 && !ids.empty()) {
      // Dropping the last byte shortens the final entry. The frame is built from the cut list, so
      // its size field agrees with the payload and the failure comes from decoding the list, after
      // any earlier entries were read into the reused packet.
      Bytes cut = list;
      cut.pop_back();
      const Bytes bad = forge::packet(3, 0, cat({u32(entity), u16(0), f32(0), f32(0), f32(0), cut}));
      std::span<const std::uint8_t> bad_cursor(bad);
      EXPECT_FALSE(parser.parse_packet_into(bad_cursor, reused));
    }
  }
}

TEST(EntityType, MatchesWholeNamesExactly) {
  using krev_replays::EntityType;
  EXPECT_EQ(EntityType::from_name("Vehicle").kind(), EntityType::Kind::Vehicle);
  EXPECT_EQ(EntityType::from_name("SmokeScreen").kind(), EntityType::Kind::SmokeScreen);
  // An unmatched name is kept rather than dropped, so it can still be printed.
  const auto lower = EntityType::from_name("vehicle");
  EXPECT_FALSE(lower.is_known());
  EXPECT_EQ(to_string(lower), "Unknown entity type: vehicle");
  EXPECT_FALSE(EntityType::from_name("Vehicles").is_known());
}

}  // namespace

namespace {

const std::filesystem::path kSample(qh_test_paths::sample_dir());

std::vector<rpc::EntitySpec> sample_specs() {
  rpc::FolderFileSource files(kSample / "unpacked");
  auto specs = rpc::load_entity_specs(files);
  // EXPECT, because a fatal ASSERT cannot be used in a function that returns a value. A failed
  // load is reported and the caller goes on with no definitions.
  EXPECT_TRUE(specs);
  return specs ? std::move(*specs) : std::vector<rpc::EntitySpec>{};
}

Bytes read_bytes(const std::filesystem::path& path) {
  // Binary mode prevents newline translation from altering the bytes. A file that cannot be opened
  // yields an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SamplePacketStreams, EveryRecordedStreamParsesToItsEnd) {
  const auto specs = sample_specs();
  int streams = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kSample / "fixtures" / "streams")) {
    // Each recording gets its own parser, so entity ids from one stream cannot resolve in another.
    PacketParser parser(specs, {});
    auto packets = krev_replays::parse_all_packets(parser, read_bytes(entry.path()));
    ASSERT_TRUE(packets) << entry.path() << ": " << packets.error().debug_string();
    EXPECT_GT(packets->size(), 100u);
    ++streams;
  }
  // Keeps the test from passing on an empty directory; adding or removing a recording there means
  // updating this count.
  EXPECT_EQ(streams, 4);
}

TEST(SamplePacketStreams, LiveReplayEndsInACutPacket) {
  const auto specs = sample_specs();
  // The bytes go to the parser from offset 0 as a bare packet stream, with no container to unwrap.
  const auto live = read_bytes(kSample / "replays" / "temp.krevreplay");
  PacketParser parser(specs, {});
  std::span<const std::uint8_t> cursor(live);
  std::size_t complete = 0;
  while (true) {
    auto next = parser.parse_packet(cursor);
    if (!next) {
      EXPECT_EQ(next.error().kind(), Kind::IncompleteReplay);
      break;
    }
    // The loop is meant to end through the error branch; a clean end, or an empty file, fails
    // here.
    ASSERT_TRUE(*next) << "the live stream should not end cleanly";
    ++complete;
  }
  EXPECT_GT(complete, 100u);
  EXPECT_GT(cursor.size(), 0u);
  // The cursor still stands at the start of the cut packet. What remains must be shorter than a
  // 12-byte header plus 28 payload bytes, the size of the position packet built earlier.
  EXPECT_LT(cursor.size(), 12u + 28u);
}

}  // namespace

namespace {

TEST(SamplePacketStreams, LiveReplayResumesAsItGrows) {
  const auto specs = sample_specs();
  const auto full = read_bytes(kSample / "fixtures" / "streams" / "20260404_183000_second_battle_Tern.stream");
  PacketParser whole(specs, {});
  const auto expected = krev_replays::parse_all_packets(whole, full);
  ASSERT_TRUE(expected);

  // The file grows in uneven chunks; each read goes as far as it can and the next resumes at the same offset.
  PacketParser live(specs, {});
  std::size_t offset = 0;
  std::size_t packets = 0;
  for (std::size_t written = 0; written < full.size();) {
    // Grows by 1 to 997 bytes: from 0 to 1, then to 942, as 7919 % 997 is 940. The added 1
    // guarantees progress and min stops at the end of the file.
    written = std::min(full.size(), written + 1 + (written * 7919) % 997);
    std::span<const std::uint8_t> cursor(full.data() + offset, written - offset);
    while (true) {
      auto next = live.parse_packet(cursor);
      if (!next) {
        ASSERT_EQ(next.error().kind(), Kind::IncompleteReplay);
        break;
      }
      // Reached when the bytes so far end exactly on a packet boundary.
      if (!*next) break;
      ASSERT_EQ((*next)->type_id, (*expected)[packets].type_id);
      ++packets;
    }
    // The cursor holds the unread tail, so a partial packet is read again from its first byte: 30
    // bytes left of 942 gives offset 912.
    offset = written - cursor.size();
  }
  // Catches packets lost at a chunk boundary at the very end, where no later type id would
  // mismatch.
  EXPECT_EQ(packets, expected->size());
}

}  // namespace
