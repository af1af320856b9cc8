/*
 * Tests the replay decoder and the scans built on it. The DecoderGolden tests compare
 * Decoder::next_into, which writes into one packet kept by the caller, with PacketParser followed
 * by decode_packet; both walk the same bytes with cursors of their own and must agree on events,
 * on errors and on where they stop. Their streams are the sample replay, alone or up to the
 * packets that create the needed entities, followed by generated calls with faults put in. The
 * Decoder tests hand built packets to decode_packet and check single rules, and the ReplayScan
 * tests run whole replays.
 */
#include "krev_replays/analyzer/decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <tuple>

#include "dovuzeruro/pickle/value.hpp"
#include "krev_replays/analyzer/replay_scan.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"
#include "render.hpp"

namespace {

namespace rpc = dovuzeruro::rpc;
using namespace krev_replays::analyzer;
using krev_replays::Packet;
using krev_replays::ReplayFile;

const std::filesystem::path kSample(qh_test_paths::sample_dir());
const std::filesystem::path kGolden =
    qh_test_paths::source_dir() / "components/krev-replays/tests/analyzer/golden/first_battle_Rook.events";
const char* kRookReplay = "20260403_210509_first_battle_Rook.krevreplay";

// Loads the definitions once. Later calls return the same vector, so iterators from separate calls
// can be compared. A failed load gives an empty vector, and the tests then fail where they look
// for an entity.
const std::vector<rpc::EntitySpec>& sample_specs() {
  static const auto specs = [] {
    rpc::FolderFileSource files(kSample / "unpacked");
    auto loaded = rpc::load_entity_specs(files);
    return loaded ? std::move(*loaded) : std::vector<rpc::EntitySpec>{};
  }();
  return specs;
}

// Numbers below a bound, the same sequence from the same seed on every run.
class Draws {
 public:
  // A linear congruential generator on wrapping 32-bit arithmetic. The low bits of such a
  // generator repeat after few steps, so the lowest eight are dropped before the modulo. `below`
  // must not be zero.
  explicit Draws(std::uint32_t seed) : seed_(seed) {}
  std::uint32_t operator()(std::uint32_t below) {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 8) % below;
  }
  // The state the last number came from: 32 bits of noise.
  std::uint32_t last() const { return seed_; }

 private:
  std::uint32_t seed_;
};

// Copied with memcpy because the offset need not be aligned. The caller sees to it that four bytes
// lie at `at`.
std::uint32_t load_u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// A function that returns a value cannot use ASSERT_TRUE, so a replay that does not load is
// reported here and an empty one is handed back.
ReplayFile sample_replay(const char* name) {
  auto replay = ReplayFile::from_file(kSample / "replays" / name);
  EXPECT_TRUE(replay);
  return replay ? std::move(*replay) : ReplayFile{};
}

std::vector<DecodedPacket> decode_all(const ReplayFile& replay, bool strict) {
  Decoder decoder(sample_specs(), rpc::GameConstants::builtin(), {}, strict);
  std::span<const std::uint8_t> cursor(replay.packet_data);
  std::vector<DecodedPacket> out;
  while (true) {
    auto next = decoder.next(cursor);
    // gtest evaluates the streamed message only when the check fails, so error() is not asked of a
    // good result.
    EXPECT_TRUE(next) << next.error().debug_string();
    // An empty optional is the end of the stream. After an error the packets decoded so far are
    // returned, and the expectation above has already failed the test.
    if (!next || !*next) return out;
    out.push_back(std::move(**next));
  }
}

TEST(DecoderGolden, FixtureReplayDecodesToItsPinnedEventList) {
  const auto packets = decode_all(sample_replay(kRookReplay), false);
  std::ostringstream text;
  for (const auto& p : packets) text << render::line(p) << '\n';
  // With the variable set, the pinned list is rewritten from the current output before it is read
  // back, so that run compares the output with itself. The temporary stream closes at the end of
  // its statement, before the file is opened for reading.
  if (std::getenv("QH_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(kGolden.parent_path());
    std::ofstream(kGolden) << text.str();
  }
  std::ifstream in(kGolden);
  std::stringstream golden;
  golden << in.rdbuf();
  // A file that cannot be opened reads as empty text and is caught here.
  ASSERT_FALSE(golden.str().empty()) << "missing " << kGolden;
  // Compare line by line so a failure names the first event that moved.
  std::istringstream got(text.str());
  std::istringstream want(golden.str());
  std::string got_line;
  std::string want_line;
  int n = 1;
  // Driven by the wanted lines, so a missing event is named by the line it should have given.
  // Events beyond the pinned ones are caught after the loop.
  while (std::getline(want, want_line)) {
    ASSERT_TRUE(std::getline(got, got_line)) << "event " << n << " missing: " << want_line;
    ASSERT_EQ(got_line, want_line) << "event " << n;
    ++n;
  }
  EXPECT_FALSE(std::getline(got, got_line)) << "extra event " << n << ": " << got_line;
}

// The loop form writes every event into one packet kept by the caller; each must read as if decoded alone.
TEST(DecoderGolden, EventsDecodedIntoOneKeptPacketMatchEventsDecodedApart) {
  const auto replay = sample_replay(kRookReplay);
  // Parser and decoder are separate objects with a cursor each, so neither can lean on what the
  // other has read.
  krev_replays::PacketParser parser(sample_specs(), {});
  Decoder decoder(sample_specs(), rpc::GameConstants::builtin(), {});
  std::span<const std::uint8_t> apart(replay.packet_data);
  std::span<const std::uint8_t> kept_cursor(replay.packet_data);
  DecodedPacket kept;
  std::size_t n = 0;
  while (true) {
    auto packet = parser.parse_packet(apart);
    ASSERT_TRUE(packet) << packet.error().debug_string();
    auto more = decoder.next_into(kept_cursor, kept);
    ASSERT_TRUE(more) << more.error().debug_string();
    // next_into gives false at the end of the stream, where the parser gives an empty optional;
    // both must get there after the same number of packets.
    ASSERT_EQ(packet->has_value(), *more) << "packet " << n;
    if (!*more) break;
    // `kept` still holds the storage of the packet before, so anything not overwritten would show
    // up in this line.
    ASSERT_EQ(render::line(kept), render::line(decode_packet(DecoderContext{}, **packet))) << "packet " << n;
    ++n;
  }
  // Guards against a sample so short that the loop compares next to nothing.
  EXPECT_GT(n, 100u);
}

// Vision lists that grow and shrink from call to call, each one written over the last in the kept packet.
TEST(DecoderGolden, VisionListsOfChangingLengthDecodeIntoOneKeptPacketAsApart) {
  const auto replay = sample_replay(kRookReplay);
  const auto avatar = std::find_if(sample_specs().begin(), sample_specs().end(),
                                   [](const rpc::EntitySpec& s) { return s.name == "Avatar"; });
  ASSERT_NE(avatar, sample_specs().end());
  const auto method_id = avatar->client_method_id("updateMinimapVisionInfo");
  ASSERT_TRUE(method_id);
  // The sample's packets come first because they create entity 1000, on which the added calls are
  // made.
  std::vector<std::uint8_t> stream(replay.packet_data.begin(), replay.packet_data.end());
  const auto put = [&stream](const auto& v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    stream.insert(stream.end(), p, p + sizeof v);
  };
  std::uint32_t seed = 7;
  // Goes down, to zero and up again, so a shorter list has to drop the entries a longer one left
  // behind.
  for (const std::uint32_t entries : {5u, 1u, 0u, 3u, 8u, 2u}) {
    // The size counts the body alone: entity id, method id, argument count, ship count, eight
    // bytes an entry, buildings count. Five entries give 4 + 2 + 1 + 4 + 40 + 4 = 55. The packet's
    // kind and clock follow the size and are not counted.
    put(std::uint32_t{4 + 2 + 1 + 4 + entries * 8 + 4});
    put(std::uint32_t{7});
    put(30.0f);
    put(std::uint32_t{1000});
    put(static_cast<std::uint16_t>(*method_id));
    put(std::uint8_t{2});
    put(entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
      seed = seed * 1103515245u + 12345u;
      put(std::uint32_t{2000 + i});
      put(seed);
    }
    put(std::uint32_t{0});
    // A packet of another kind between two calls takes the event's slot.
    if (entries % 2 == 1) {
      // The body is an entity id and six floats, 4 + 24 = 28 bytes.
      put(std::uint32_t{28});
      put(std::uint32_t{9});
      put(30.0f);
      put(std::uint32_t{2000});
      put(std::array<float, 6>{1, 2, 3, 4, 5, 6});
    }
  }
  krev_replays::PacketParser parser(sample_specs(), {});
  Decoder decoder(sample_specs(), rpc::GameConstants::builtin(), {});
  std::span<const std::uint8_t> apart(stream);
  std::span<const std::uint8_t> kept_cursor(stream);
  DecodedPacket kept;
  std::size_t visions = 0;
  while (true) {
    auto packet = parser.parse_packet(apart);
    ASSERT_TRUE(packet) << packet.error().debug_string();
    auto more = decoder.next_into(kept_cursor, kept);
    ASSERT_TRUE(more) << more.error().debug_string();
    ASSERT_EQ(packet->has_value(), *more);
    if (!*more) break;
    const auto alone = decode_packet(DecoderContext{}, **packet);
    ASSERT_EQ(render::line(kept), render::line(alone));
    if (const auto* info = kept.payload.get_if<DecodedPayload::MinimapVisionInfo>()) {
      // The entries are compared as values too, so the check does not rest on what the rendered
      // line shows of them.
      EXPECT_EQ(info->vehicles, alone.payload.get_if<DecodedPayload::MinimapVisionInfo>()->vehicles);
      ++visions;
    }
  }
  // Six calls were added, so passing this also takes at least one vision call from the sample
  // itself.
  EXPECT_GT(visions, 6u);
}

// The decoder reads well-formed vision calls from their bytes; the parser and the handler read every call.
// Both must give the same event for every call, and the same error for every call that does not read.
TEST(DecoderGolden, VisionCallsReadFromTheirBytesMatchTheParsersReading) {
  const auto replay = sample_replay(kRookReplay);
  const auto avatar = std::find_if(sample_specs().begin(), sample_specs().end(),
                                   [](const rpc::EntitySpec& s) { return s.name == "Avatar"; });
  ASSERT_NE(avatar, sample_specs().end());
  const auto vision = static_cast<std::uint16_t>(*avatar->client_method_id("updateMinimapVisionInfo"));
  // The same definitions but for a vision entry of another shape, which the decoder must not read itself.
  auto narrow = sample_specs();
  // Changes the second field of a vision entry to 16 bits. The entry is copied and given a new
  // type object instead of being edited in place, because the copied definitions may still share
  // their types with sample_specs().
  for (auto& spec : narrow) {
    for (auto& m : spec.client_methods) {
      if (m.name == "updateMinimapVisionInfo") {
        auto entry = *m.args[0].type.element;
        entry.fields[1].type = std::make_shared<rpc::ArgType>(rpc::ArgType::scalar(rpc::ArgType::Kind::Uint16));
        m.args[0].type = rpc::ArgType::array_of(entry);
      }
    }
  }
  using Bytes = std::vector<std::uint8_t>;
  // One vision call with its counts written apart from its contents, so that they can disagree.
  // `ships` goes into the stream as the list's length while `ships_given` says how many entries
  // really follow.
  struct Call {
    std::uint32_t entity;
    std::uint8_t args;
    std::uint32_t ships;                     // the count written
    std::uint32_t ships_given;               // the entries that follow it
    std::optional<std::uint32_t> buildings;  // the count written; unset: cut off before it
    Bytes tail;                              // after the buildings' count
    std::optional<std::uint32_t> size;       // the packet's stated size, when not the true one
  };
  // Two little-endian words, 77 and 0x12345.
  const Bytes building = {77, 0, 0, 0, 0x45, 0x23, 0x01, 0};
  // The first three are well formed under the sample's own definitions; the rest state a wrong
  // count, stop early, run on, or name an entity the stream has not made. The last one states 400
  // bytes for a body of 23.
  const std::vector<std::pair<const char*, Call>> cases = {
      {"three ships", {1000, 2, 3, 3, 0, {}, {}}},
      {"no ships", {1000, 2, 0, 0, 0, {}, {}}},
      {"a building", {1000, 2, 1, 1, 1, building, {}}},
      {"more ships than bytes", {1000, 2, 9, 2, 0, {}, {}}},
      {"a count past any body", {1000, 2, 0xFFFFFFFFu, 1, 0, {}, {}}},
      {"no buildings count", {1000, 2, 2, 2, std::nullopt, {}, {}}},
      {"a byte after the call", {1000, 2, 2, 2, 0, {0}, {}}},
      {"a buildings count without entries", {1000, 2, 1, 1, 3, {}, {}}},
      {"one argument", {1000, 1, 1, 1, 0, {}, {}}},
      {"an unknown entity", {424242, 2, 1, 1, 0, {}, {}}},
      {"a size past the stream", {1000, 2, 1, 1, 0, {}, 400}},
  };
  std::uint32_t seed = 11;
  const std::vector<rpc::EntitySpec>* const defs[] = {&sample_specs(), &narrow};
  // The bodies keep their eight-byte entries under the narrow definitions, so a call with ships no
  // longer lines up with its declared shape. What is asked is only that both readers give the same
  // result.
  for (const auto* specs : defs) {
    for (const auto& [name, c] : cases) {
      SCOPED_TRACE(testing::Message() << name << (specs == &narrow ? " (narrow entries)" : ""));
      Bytes body;
      const auto put = [&body](const auto& v) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        body.insert(body.end(), p, p + sizeof v);
      };
      put(c.entity);
      put(vision);
      put(c.args);
      put(c.ships);
      for (std::uint32_t i = 0; i < c.ships_given; ++i) {
        seed = seed * 1103515245u + 12345u;
        put(std::uint32_t{2000 + i});
        put(seed);
      }
      if (c.buildings) put(*c.buildings);
      body.insert(body.end(), c.tail.begin(), c.tail.end());
      Bytes stream(replay.packet_data.begin(), replay.packet_data.end());
      const auto head = [&stream](const auto& v) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        stream.insert(stream.end(), p, p + sizeof v);
      };
      // The stated size comes from the body as written unless the case sets another. A wrong list
      // count therefore stays inside a packet of the right size.
      head(c.size.value_or(static_cast<std::uint32_t>(body.size())));
      head(std::uint32_t{7});
      head(12.5f);
      stream.insert(stream.end(), body.begin(), body.end());

      // Both keep state about the entities met so far, so each case starts with new ones and
      // replays the sample before its own call.
      krev_replays::PacketParser parser(*specs, {});
      Decoder decoder(*specs, rpc::GameConstants::builtin(), {});
      std::span<const std::uint8_t> apart(stream);
      std::span<const std::uint8_t> kept_cursor(stream);
      DecodedPacket kept;
      while (true) {
        auto packet = parser.parse_packet(apart);
        auto more = decoder.next_into(kept_cursor, kept);
        // Either both read the packet or both fail. After an error the texts and the bytes left
        // must match as well, and the case ends there.
        ASSERT_EQ(packet.has_value(), more.has_value());
        if (!packet) {
          EXPECT_EQ(packet.error().debug_string(), more.error().debug_string());
          EXPECT_EQ(apart.size(), kept_cursor.size());
          break;
        }
        ASSERT_EQ(packet->has_value(), *more);
        if (!*more) break;
        const auto alone = decode_packet(DecoderContext{}, **packet);
        ASSERT_EQ(render::line(kept), render::line(alone));
        ASSERT_EQ(kept.entity_id, alone.entity_id);
        if (const auto* info = alone.payload.get_if<DecodedPayload::MinimapVisionInfo>()) {
          const auto* got = kept.payload.get_if<DecodedPayload::MinimapVisionInfo>();
          ASSERT_NE(got, nullptr);
          EXPECT_EQ(got->vehicles, info->vehicles);
          EXPECT_EQ(got->buildings, info->buildings);
        }
      }
      // Checked for cases that end well too: both cursors must have used up the same bytes.
      EXPECT_EQ(apart.size(), kept_cursor.size());
    }
  }
}

// Generated shot kills, salvos, torpedoes, turret aims and vision calls, whole and with faults put in: the calls the
// decoder reads from their bytes must decode as the parser and the handler decode them, events and errors alike.
TEST(DecoderGolden, CallsReadFromTheirBytesMatchThePlainPathOnGeneratedCalls) {
  const auto replay = sample_replay(kRookReplay);
  const auto avatar = std::find_if(sample_specs().begin(), sample_specs().end(),
                                   [](const rpc::EntitySpec& s) { return s.name == "Avatar"; });
  ASSERT_NE(avatar, sample_specs().end());
  using Bytes = std::vector<std::uint8_t>;
  // The sample's packets up to the ones that make the avatar and a ship the calls are made on.
  Bytes prefix;
  std::uint32_t ship = 0;
  {
    krev_replays::PacketParser parser(sample_specs(), {});
    std::span<const std::uint8_t> cursor(replay.packet_data);
    // Reads on until entity 1000 is known and a Vehicle has been made. Calls on either can then
    // follow the prefix.
    while (parser.entity_spec(1000) == nullptr || ship == 0) {
      auto packet = parser.parse_packet(cursor);
      ASSERT_TRUE(packet && *packet);
      if (const auto* made = std::get_if<krev_replays::packets::EntityCreate>(&(*packet)->payload);
          made != nullptr && made->entity_type == "Vehicle") {
        ship = made->entity_id;
      }
    }
    // The parser moves the cursor past what it has read, so the bytes between the replay's start
    // and the cursor are whole packets.
    prefix.assign(replay.packet_data.data(), cursor.data());
  }
  const auto vehicle = std::find_if(sample_specs().begin(), sample_specs().end(),
                                    [](const rpc::EntitySpec& s) { return s.name == "Vehicle"; });
  ASSERT_NE(vehicle, sample_specs().end());
  Draws next(5);
  // A call's body, with where its list lengths and presence flags lie.
  struct Body {
    // The offsets let the faults below hit a list length or a presence flag exactly. They count
    // from the start of the body, where the entity id lies.
    Bytes bytes;
    std::vector<std::size_t> counts;
    std::vector<std::size_t> flags;
  };
  const auto put = [](Body& b, const auto& v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    b.bytes.insert(b.bytes.end(), p, p + sizeof v);
  };
  const auto count = [&](Body& b, std::uint32_t n) {
    b.counts.push_back(b.bytes.size());
    put(b, n);
  };
  // Multiples of 1/8 from -100 to 149.875, which a float holds exactly. There is no NaN among
  // them, so equal readings compare equal.
  const auto floats = [&](Body& b, int n) {
    for (int i = 0; i < n; ++i) put(b, static_cast<float>(next(2000)) / 8.0f - 100.0f);
  };
  // Writes entity id, method id and argument count, which puts the argument count at offset 6; the
  // faults below rely on that.
  const auto call = [&](std::string_view method) {
    Body b;
    put(b, std::uint32_t{1000});
    put(b, static_cast<std::uint16_t>(*avatar->client_method_id(method)));
    put(b, static_cast<std::uint8_t>(method == "updateMinimapVisionInfo" ? 2 : 1));
    return b;
  };
  // Functions and not ready bodies, so each round draws new contents.
  const std::vector<std::function<Body()>> kinds = {
      [&] {
        auto b = call("receiveShotKills");
        const auto packs = next(3);
        count(b, packs);
        for (std::uint32_t p = 0; p < packs; ++p) {
          put(b, 2000 + next(20));
          const auto kills = next(4);
          count(b, kills);
          for (std::uint32_t k = 0; k < kills; ++k) {
            floats(b, 3);
            put(b, static_cast<std::uint16_t>(next(60000)));
            put(b, static_cast<std::uint8_t>(next(8)));
            // The flag decides whether the terminal block of six floats, a byte and a float
            // follows. Its offset is noted before it is written.
            const bool terminal = next(2) == 1;
            b.flags.push_back(b.bytes.size());
            put(b, static_cast<std::uint8_t>(terminal));
            if (terminal) {
              floats(b, 6);
              put(b, static_cast<std::uint8_t>(next(3)));
              floats(b, 1);
            }
            put(b, static_cast<std::uint8_t>(next(10)));
          }
        }
        return b;
      },
      [&] {
        auto b = call("receiveArtilleryShots");
        const auto packs = next(3);
        count(b, packs);
        for (std::uint32_t p = 0; p < packs; ++p) {
          // Above the largest signed 32-bit value, so an id read as signed would come out
          // different.
          put(b, 4000000000u + next(1000));
          put(b, 2000 + next(20));
          put(b, static_cast<std::int32_t>(next(200)) - 100);
          const auto shots = next(4);
          count(b, shots);
          for (std::uint32_t i = 0; i < shots; ++i) {
            floats(b, 8);
            put(b, static_cast<std::uint16_t>(next(60000)));
            put(b, static_cast<std::uint16_t>(next(12)));
            floats(b, 3);
          }
        }
        return b;
      },
      [&] {
        auto b = call("receiveTorpedoes");
        const auto packs = next(3);
        count(b, packs);
        for (std::uint32_t p = 0; p < packs; ++p) {
          put(b, 4000000000u + next(1000));
          put(b, 2000 + next(20));
          put(b, static_cast<std::int32_t>(next(200)) - 100);
          put(b, 3000000000u + next(1000));
          const auto torpedoes = next(4);
          count(b, torpedoes);
          for (std::uint32_t i = 0; i < torpedoes; ++i) {
            floats(b, 6);
            put(b, static_cast<std::uint16_t>(next(60000)));
            put(b, static_cast<std::uint8_t>(next(3)));
            // Two optional blocks with a flag each: the first is eleven floats, the second seven
            // floats and three bytes.
            for (int dump = 0; dump < 2; ++dump) {
              const bool present = next(2) == 1;
              b.flags.push_back(b.bytes.size());
              put(b, static_cast<std::uint8_t>(present));
              if (present && dump == 0) floats(b, 11);
              if (present && dump == 1) {
                floats(b, 7);
                for (int f = 0; f < 3; ++f) put(b, static_cast<std::uint8_t>(next(3)));
              }
            }
          }
        }
        return b;
      },
      [&] {
        // A call on a ship instead of the avatar, with four arguments of its own. It has neither
        // lists nor flags, so faults 3 and 4 fall back to their other forms.
        Body b;
        put(b, ship);
        put(b, static_cast<std::uint16_t>(*vehicle->client_method_id("syncGun")));
        put(b, std::uint8_t{4});
        put(b, static_cast<std::uint8_t>(next(4)));
        put(b, static_cast<std::uint8_t>(next(256)));
        floats(b, 2);
        return b;
      },
      [&] {
        auto b = call("updateMinimapVisionInfo");
        const auto ships = next(5);
        count(b, ships);
        for (std::uint32_t i = 0; i < ships; ++i) {
          put(b, 2000 + next(20));
          // The whole generator state serves as packed data, so all 32 bits vary, including the
          // highest ones, which a bounded draw leaves clear.
          put(b, next.last());
        }
        // One call in four has a building.
        const auto buildings = next(4) == 0 ? 1u : 0u;
        count(b, buildings);
        if (buildings == 1) {
          put(b, std::uint32_t{77});
          put(b, std::uint32_t{0x12345});
        }
        return b;
      },
  };
  std::size_t events = 0;
  std::size_t errors = 0;
  // 40 rounds of five kinds with five variants each make 1000 streams. Variant 0 is left whole.
  for (int round = 0; round < 40; ++round) {
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
      const Body body = kinds[kind]();
      for (int fault = 0; fault < 5; ++fault) {
        SCOPED_TRACE(testing::Message() << "round " << round << " kind " << kind << " fault " << fault);
        Bytes bytes = body.bytes;
        std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
        switch (fault) {
          // The draw lies below the size, so at least one byte goes.
          case 1: bytes.resize(next(static_cast<std::uint32_t>(bytes.size()))); break;
          case 2: bytes.push_back(0); break;
          case 3: {
            if (body.counts.empty()) {  // no list: the argument count is off instead
              // Adding 255 to a byte is the same as taking one away: 4 + 255 wraps to 3.
              bytes[6] = static_cast<std::uint8_t>(bytes[6] + (next(2) == 0 ? 1 : 255));
              break;
            }
            const auto at = body.counts[next(static_cast<std::uint32_t>(body.counts.size()))];
            // Either one entry more than there are, or a length far past any body.
            const std::uint32_t n = next(2) == 0 ? load_u32(bytes, at) + 1 : 0x7FFFFFFFu;
            std::memcpy(bytes.data() + at, &n, 4);
            break;
          }
          case 4:
            if (body.flags.empty()) {
              ++size;  // past the end of the stream
            } else {
              // A flag that is neither 0 nor 1.
              bytes[body.flags[next(static_cast<std::uint32_t>(body.flags.size()))]] = 2;
            }
            break;
          default: break;
        }
        // After a cut or an added byte the size must follow the new length, or the packet would
        // break at its outer frame and the call inside would not be reached. Only the oversize
        // form of fault 4 keeps its wrong size.
        if (fault != 4 || !body.flags.empty()) size = static_cast<std::uint32_t>(bytes.size());
        Bytes stream = prefix;
        const auto head = [&stream](const auto& v) {
          const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
          stream.insert(stream.end(), p, p + sizeof v);
        };
        head(size);
        head(std::uint32_t{7});
        head(20.0f);
        stream.insert(stream.end(), bytes.begin(), bytes.end());

        krev_replays::PacketParser parser(sample_specs(), {});
        Decoder decoder(sample_specs(), rpc::GameConstants::builtin(), {});
        std::span<const std::uint8_t> apart(stream);
        std::span<const std::uint8_t> kept_cursor(stream);
        DecodedPacket kept;
        // Holds the packet from the turn before. When the stream ends it is the generated call,
        // since that was put in last.
        DecodedPacket last;
        while (true) {
          auto packet = parser.parse_packet(apart);
          auto more = decoder.next_into(kept_cursor, kept);
          ASSERT_EQ(packet.has_value(), more.has_value());
          if (!packet) {
            EXPECT_EQ(packet.error().debug_string(), more.error().debug_string());
            ++errors;
            break;
          }
          ASSERT_EQ(packet->has_value(), *more);
          // At the end of the stream `kept` is still read as the generated call. The rendered
          // lines matched one turn earlier, which is why the other reading's get_if is used
          // without a null check.
          if (!*more) {
            // The generated call decoded: compare it field by field too.
            using P = DecodedPayload;
            if (const auto* k = last.payload.get_if<P::ShotKills>()) {
              EXPECT_EQ(k->kills, kept.payload.get_if<P::ShotKills>()->kills);
              EXPECT_EQ(k->avatar_id, kept.payload.get_if<P::ShotKills>()->avatar_id);
            } else if (const auto* a = last.payload.get_if<P::ArtilleryShots>()) {
              EXPECT_EQ(a->salvos, kept.payload.get_if<P::ArtilleryShots>()->salvos);
              EXPECT_EQ(a->avatar_id, kept.payload.get_if<P::ArtilleryShots>()->avatar_id);
            } else if (const auto* t = last.payload.get_if<P::Torpedoes>()) {
              EXPECT_EQ(t->torpedoes, kept.payload.get_if<P::Torpedoes>()->torpedoes);
              EXPECT_EQ(t->avatar_id, kept.payload.get_if<P::Torpedoes>()->avatar_id);
            } else if (const auto* g = last.payload.get_if<P::SyncGun>()) {
              const auto* got = kept.payload.get_if<P::SyncGun>();
              EXPECT_EQ(std::tie(g->entity_id, g->weapon, g->gun, g->yaw, g->pitch),
                        std::tie(got->entity_id, got->weapon, got->gun, got->yaw, got->pitch));
            } else if (const auto* v = last.payload.get_if<P::MinimapVisionInfo>()) {
              EXPECT_EQ(v->vehicles, kept.payload.get_if<P::MinimapVisionInfo>()->vehicles);
              EXPECT_EQ(v->buildings, kept.payload.get_if<P::MinimapVisionInfo>()->buildings);
            } else {
              // Reached when a call with a fault, or a whole one, decoded to a kind this test does
              // not generate.
              ADD_FAILURE() << "the generated call gave " << kind_name(last.payload);
            }
            ++events;
            break;
          }
          last = decode_packet(DecoderContext{}, **packet);
          ASSERT_EQ(render::line(kept), render::line(last));
          ASSERT_EQ(kept.entity_id, last.entity_id);
          ASSERT_EQ(kept.clock, last.clock);
        }
        EXPECT_EQ(apart.size(), kept_cursor.size());
      }
    }
  }
  // Every whole call decoded, and most faults gave errors.
  EXPECT_GE(events, 40u * kinds.size());
  EXPECT_GT(errors, 40u * kinds.size() * 3);
}

using Bytes = std::vector<std::uint8_t>;

// Appends the bytes of `v` as they lie in memory: little-endian, as the wire has them.
template <class T>
void append_raw(Bytes& out, const T& v) {
  // Copies the object as it lies, so T must be a plain number without padding.
  const auto* at = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), at, at + sizeof v);
}

// The sample's packets up to the one that makes the avatar (entity 1000) the calls below are made on.
Bytes avatar_prefix(const ReplayFile& replay) {
  krev_replays::PacketParser parser(sample_specs(), {});
  std::span<const std::uint8_t> cursor(replay.packet_data);
  while (parser.entity_spec(1000) == nullptr) {
    auto packet = parser.parse_packet(cursor);
    if (!packet || !*packet) {
      // The caller gets an empty prefix after this and has to stop on it.
      ADD_FAILURE() << "no avatar in the sample";
      return {};
    }
  }
  return Bytes(replay.packet_data.data(), cursor.data());
}

// `prefix`, then a method packet of `body`, read by a decoder and apart by the parser and decode_packet: every
// packet must decode alike. Gives the last packet both ways.
void decode_both_ways(const Bytes& prefix, const Bytes& body, bool strict, DecodedPacket& kept, DecodedPacket& last) {
  // The ASSERT macros here return from this function only, so a caller must look at
  // HasFatalFailure() before it uses the two packets. Packet errors are not allowed: a fault
  // inside a pickle leaves the call around it well formed.
  Bytes stream = prefix;
  append_raw(stream, static_cast<std::uint32_t>(body.size()));
  append_raw(stream, std::uint32_t{7});
  append_raw(stream, 30.0f);
  stream.insert(stream.end(), body.begin(), body.end());
  // The strict flag goes to both sides, since it decides what an unreadable value becomes.
  DecoderContext context;
  context.strict = strict;
  krev_replays::PacketParser parser(sample_specs(), {});
  Decoder decoder(sample_specs(), rpc::GameConstants::builtin(), {}, strict);
  std::span<const std::uint8_t> apart(stream);
  std::span<const std::uint8_t> kept_cursor(stream);
  while (true) {
    auto packet = parser.parse_packet(apart);
    auto more = decoder.next_into(kept_cursor, kept);
    ASSERT_TRUE(packet) << packet.error().debug_string();
    ASSERT_TRUE(more) << more.error().debug_string();
    ASSERT_EQ(packet->has_value(), *more);
    if (!*more) break;
    last = decode_packet(context, **packet);
    ASSERT_EQ(render::line(kept), render::line(last));
    ASSERT_EQ(kept.entity_id, last.entity_id);
    ASSERT_EQ(kept.clock, last.clock);
  }
}

// A method call on the avatar of blob arguments.
Bytes avatar_call(std::string_view method, std::initializer_list<const Bytes*> blobs) {
  const auto avatar = std::find_if(sample_specs().begin(), sample_specs().end(),
                                   [](const rpc::EntitySpec& s) { return s.name == "Avatar"; });
  Bytes body;
  append_raw(body, std::uint32_t{1000});
  append_raw(body, static_cast<std::uint16_t>(avatar->client_method_id(method).value_or(0)));
  append_raw(body, static_cast<std::uint8_t>(blobs.size()));
  for (const auto* b : blobs) {
    // The length written is that of the blob as it stands, cut or lengthened, so the packet parser
    // accepts the call and the fault is met only when the pickle is read.
    append_raw(body, static_cast<std::uint32_t>(b->size()));
    body.insert(body.end(), b->begin(), b->end());
  }
  return body;
}

// The faults the generated pickles carry: none, cut short, a byte after the end, an opcode overwritten, a value
// of another kind (put in by the generator itself), a protocol past the known ones.
enum Fault { kWhole, kCut, kByteAfter, kOpcode, kWild, kProtocol, kFaults };

// Starts a generated pickle with a header as CPython may write it: none (`kind` 0), protocol 2 (1), or protocol 4
// with a frame (2). Gives where the frame's length goes, 0 without a frame.
std::size_t begin_pickle(Bytes& b, std::vector<std::size_t>& ops, std::uint32_t kind) {
  // Zero can stand for no frame because the two header bytes come before any frame.
  if (kind == 0) return 0;
  ops.push_back(b.size());
  b.insert(b.end(), {0x80, static_cast<std::uint8_t>(kind == 1 ? 2 : 4)});
  if (kind == 1) return 0;
  ops.push_back(b.size());
  b.push_back(0x95);
  const std::size_t frame = b.size();
  // A placeholder of eight bytes; the length is known only once the pickle has ended.
  append_raw(b, std::uint64_t{0});
  return frame;
}

// Ends a generated pickle: its stop opcode, its frame's length when it has a frame, then the fault asked for, an
// overwritten opcode taken from `other_ops`.
template <class Next>
void end_pickle(Bytes& b, std::vector<std::size_t>& ops, std::size_t frame, bool has_header, Fault fault,
                std::span<const std::uint8_t> other_ops, Next& next) {
  ops.push_back(b.size());
  b.push_back('.');
  if (frame != 0) {
    // The frame covers what follows its eight-byte length, the stop opcode included. With a length
    // field at offset 3 and 27 bytes in all, that is 27 - 3 - 8 = 16.
    const std::uint64_t n = b.size() - frame - 8;
    std::memcpy(b.data() + frame, &n, 8);
  }
  switch (fault) {
    // At least the stop opcode is lost, and the draw can be 0, which leaves an empty pickle.
    case kCut: b.resize(next(static_cast<std::uint32_t>(b.size()))); break;
    case kByteAfter: b.push_back(static_cast<std::uint8_t>(next(256))); break;
    // The new opcode may equal the old one or suit its place, so a pickle with this fault can
    // still read well. The tests therefore ask that both readings agree, not that they fail.
    case kOpcode:
      b[ops[next(static_cast<std::uint32_t>(ops.size()))]] =
          other_ops[next(static_cast<std::uint32_t>(other_ops.size()))];
      break;
    case kProtocol:
      // Byte 1 is the protocol number when there is a header; otherwise a header of two bytes is
      // put in front. That shifts the noted offsets, which are not used after this point.
      if (has_header) {
        b[1] = 6;
      } else {
        b.insert(b.begin(), {0x80, 6});
      }
      break;
    default: break;
  }
}

// Damage statistics pickled in the forms CPython writes them, whole and with faults put in (cut short, a byte
// after the end, an opcode overwritten, a number of another kind or out of range, a protocol past the known
// ones): the decoder reads the plain ones without a value tree, and a lenient and a strict decoder must give
// what the parser and the handler's tree give, events and errors alike.
TEST(DecoderGolden, DamageStatsReadFromTheirPicklesMatchTheTreeOnGeneratedPickles) {
  const Bytes prefix = avatar_prefix(sample_replay(kRookReplay));
  // Stops when the sample gave no avatar to call on.
  ASSERT_FALSE(prefix.empty());
  Draws next(17);

  struct Pickle {
    Bytes bytes;
    std::vector<std::size_t> ops;  // where the opcodes lie
    // The distinct keys written, which is the number of entries a whole pickle must give, as a
    // repeated key replaces the earlier one.
    std::set<std::pair<std::uint32_t, std::uint32_t>> keys;
  };
  const auto pickle = [&](Fault fault) {
    Pickle p;
    auto& b = p.bytes;
    const auto op = [&](std::uint8_t o) {
      p.ops.push_back(b.size());
      b.push_back(o);
    };
    const auto real = [&](double d) {
      op('G');
      // Pickle stores doubles with the high byte first, so the bits are swapped before append_raw
      // writes them low byte first.
      const auto bits = std::byteswap(std::bit_cast<std::uint64_t>(d));
      append_raw(b, bits);
    };
    std::uint32_t memo_key = 0;
    // Python's pickler notes finished objects in a memo, in one of several forms. These marks do
    // not change the value, so a reader has to step over any of them, or none.
    const auto memo = [&] {
      switch (next(4)) {
        case 1:
          op('q');
          b.push_back(static_cast<std::uint8_t>(memo_key++));
          break;
        case 2:
          op('r');
          append_raw(b, memo_key++);
          break;
        case 3: op(0x94); break;
        default: break;
      }
    };
    // Ints in the narrowest form or a wider one, as any writer may choose.
    const auto integer = [&](std::int64_t v) {
      // A form too narrow for the value falls through to LONG1. That form is signed, so 200
      // written in one byte reads back as -56. The ids used as keys are below 4 and survive in any
      // form.
      const auto form = next(4);
      if (form == 0 && v >= 0 && v < 256) {
        op('K');
        b.push_back(static_cast<std::uint8_t>(v));
      } else if (form == 1 && v >= 0 && v < 65536) {
        op('M');
        append_raw(b, static_cast<std::uint16_t>(v));
      } else if (form == 2 && v >= INT32_MIN && v <= INT32_MAX) {
        op('J');
        append_raw(b, static_cast<std::int32_t>(v));
      } else {  // LONG1 of one to eight bytes: a value too wide for them is cut, which both readers see alike
        const auto n = static_cast<std::uint8_t>(1 + next(8));
        op(0x8a);
        b.push_back(n);
        for (std::uint8_t i = 0; i < n; ++i)
          b.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
      }
    };
    std::size_t numbers = 0;
    // Numbers are counted across the pickle and the one at this place is swapped. A pickle with
    // too few numbers has no such place and stays whole.
    const std::size_t wild_at = fault == kWild ? next(12) : SIZE_MAX;
    // A number, or at the chosen place one of another kind or out of range.
    const auto number = [&](bool key, std::int64_t i, double d) {
      if (numbers++ == wild_at) {
        switch (next(9)) {
          case 0: real(1.5); break;
          case 1:
            op('J');
            append_raw(b, std::int32_t{-5});
            break;
          case 2: op(0x88); break;  // True
          case 3: op('N'); break;
          case 4:
            op(0x8c);  // SHORT_BINUNICODE
            b.insert(b.end(), {2, 'a', 'b'});
            break;
          case 5: real(std::numeric_limits<double>::quiet_NaN()); break;
          case 6: real(std::numeric_limits<double>::infinity()); break;
          case 7:  // past 64 bits
            op(0x8a);
            b.push_back(9);
            b.insert(b.end(), 9, std::uint8_t{0x7F});
            break;
          default:  // -1 in eight bytes
            op(0x8a);
            b.push_back(8);
            b.insert(b.end(), 8, std::uint8_t{0xFF});
            break;
        }
        return;
      }
      // Key parts are written as integers only; counts and amounts may come as either integers or
      // doubles.
      if (key || next(2) == 0) {
        integer(i);
      } else {
        real(d);
      }
    };
    const auto entry = [&] {
      // Few ids: keys repeat, and a True among them sorts apart from the ints.
      const auto weapon = next(4);
      const auto category = next(3);
      // Noted as drawn, even when number() writes something else in its place. That matters only
      // for faulty pickles, whose entry count is not checked.
      p.keys.insert({weapon, category});
      number(true, weapon, 0);
      number(true, category, 0);
      op(0x86);
      memo();
      // One count in three may go far past 32 bits. It stays below 2^43, which a double holds
      // exactly, so both forms mean the same number.
      const std::int64_t count = next(3) == 0 ? std::int64_t{next(0x7FFFFFFF)} * 4096 : next(1000);
      // A multiple of 1/8 and so exact as a double. Written as an integer it loses its fraction:
      // 10.125 becomes 10.
      const double amount = static_cast<double>(next(1'000'000)) / 8.0;
      // The value pair is either a tuple or a list, and both must read alike.
      if (next(2) == 0) {
        number(false, count, static_cast<double>(count));
        number(false, static_cast<std::int64_t>(amount), amount);
        op(0x86);
        memo();
        return;
      }
      op(']');
      memo();
      // Three ways to fill the list: both numbers in one batch after a mark, one append for each,
      // or a batch of one and then an append.
      switch (next(3)) {
        case 0:
          op('(');
          number(false, count, static_cast<double>(count));
          number(false, static_cast<std::int64_t>(amount), amount);
          op('e');
          break;
        case 1:
          number(false, count, static_cast<double>(count));
          op('a');
          number(false, static_cast<std::int64_t>(amount), amount);
          op('a');
          break;
        default:
          op('(');
          number(false, count, static_cast<double>(count));
          op('e');
          number(false, static_cast<std::int64_t>(amount), amount);
          op('a');
          break;
      }
    };
    const auto header = next(3);
    const std::size_t frame = begin_pickle(b, p.ops, header);
    op('}');
    memo();
    // Up to three batches of up to three entries. A lone entry may be set without a mark, and an
    // empty batch writes a mark followed at once by its closing opcode, which must add nothing.
    for (std::uint32_t batches = next(4), i = 0; i < batches; ++i) {
      const auto n = next(4);
      if (n == 1 && next(2) == 0) {
        entry();
        op('s');
        continue;
      }
      op('(');
      for (std::uint32_t k = 0; k < n; ++k) entry();
      op('u');
    }
    static constexpr std::uint8_t kOps[] = {'G', 'K', 'M', 0x88, 0x8c, 'h', 0x85, 0x87, ']', ')',
                                            '(', 'u', 's', 'e',  'a',  '.', 'N',  0x8a, 'q', '}'};
    end_pickle(b, p.ops, frame, header != 0, fault, kOps, next);
    return p;
  };

  // Cases of the tree's rules written out, then generated ones.
  struct Case {
    std::string what;
    Bytes pickle;
    std::optional<std::size_t> entries;  // set for a whole pickle: the entries it gives
  };
  // A literal's bytes without its closing zero.
  const auto bytes = [](const auto& text) { return Bytes(std::begin(text), std::end(text) - 1); };
  // Written-out cases for rules that random draws may miss. In the last one the frame states 0x11,
  // which is 17, with only 16 bytes after it, where the case before it states the true 0x10.
  std::vector<Case> cases = {
      {"a True key sorts before the ints and is a key of its own",
       bytes("\x80\x02}(K\x01K\x00\x86K\x02K\x03\x86\x88K\x00\x86K\x04K\x05\x86u."), 2},
      {"a later key replaces an earlier one",
       bytes("\x80\x02}(K\x01K\x00\x86K\x02K\x03\x86K\x01K\x00\x86K\x04K\x05\x86u."), 1},
      {"a negative count in two bytes", bytes("}K\x01K\x00\x86\x8a\x02\x00\xffK\x05\x86s."), 1},
      {"a NaN amount", bytes("}K\x01K\x00\x86K\x02G\x7f\xf8\x00\x00\x00\x00\x00\x00\x86s."), 1},
      {"a framed protocol 4 pickle",
       bytes("\x80\x04\x95\x10\x00\x00\x00\x00\x00\x00\x00}\x94K\x01K\x00\x86\x94K\x02K\x03\x86\x94s."), 1},
      {"a frame longer than the pickle",
       bytes("\x80\x04\x95\x11\x00\x00\x00\x00\x00\x00\x00}\x94K\x01K\x00\x86\x94K\x02K\x03\x86\x94s."), std::nullopt},
  };
  // 150 rounds of six variants give 900 pickles. Only the whole ones carry an expected entry
  // count.
  for (int round = 0; round < 150; ++round) {
    for (int fault = kWhole; fault < kFaults; ++fault) {
      Pickle p = pickle(static_cast<Fault>(fault));
      cases.push_back({"round " + std::to_string(round) + " fault " + std::to_string(fault), std::move(p.bytes),
                       fault == kWhole ? std::optional(p.keys.size()) : std::nullopt});
    }
  }
  std::size_t read = 0;
  std::size_t other = 0;
  for (const auto& c : cases) {
    const Bytes body = avatar_call("receiveDamageStat", {&c.pickle});
    // Both modes run on the same call, so an unreadable pickle is compared in its lenient form and
    // in its strict one.
    for (const bool strict : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (strict ? " (strict)" : ""));
      DecodedPacket kept;
      DecodedPacket last;
      decode_both_ways(prefix, body, strict, kept, last);
      // Needed because a fatal failure inside decode_both_ways does not end this test by itself.
      if (HasFatalFailure()) return;
      const auto* want = last.payload.get_if<DecodedPayload::DamageStat>();
      const auto* got = kept.payload.get_if<DecodedPayload::DamageStat>();
      // Both readings must agree on whether these are damage statistics at all; for a faulty
      // pickle neither may be.
      ASSERT_EQ(want != nullptr, got != nullptr) << kind_name(last.payload);
      if (want != nullptr) {
        // Amounts compared by their bits: a NaN amount is kept as it came.
        const auto same = [](const DamageStatEntry& a, const DamageStatEntry& b) {
          return a.weapon == b.weapon && a.category == b.category && a.count == b.count &&
                 std::bit_cast<std::uint64_t>(a.amount) == std::bit_cast<std::uint64_t>(b.amount);
        };
        EXPECT_TRUE(std::ranges::equal(got->entries, want->entries, same)) << render::line(kept);
        ++read;
      } else {
        ++other;
      }
      if (c.entries) {
        // A whole pickle has to read in both modes, whichever of the number, memo and list forms
        // it uses.
        ASSERT_NE(want, nullptr) << kind_name(last.payload) << " " << render::line(last);
        EXPECT_EQ(want->entries.size(), *c.entries) << "one entry per key, the last one written";
      }
    }
  }
  // Whole pickles all read, and faults mostly gave another event.
  EXPECT_GE(read, 150u * 2);
  EXPECT_GT(other, 150u * 2 * 2);
}

// Player state lists pickled in the forms CPython writes them, whole and with faults put in (cut short, a byte
// after the end, an opcode overwritten, a key or value of another form, a protocol past the known ones): the
// decoder reads lists of plain states into values of its own, and a lenient and a strict decoder must give
// what the parser and the handler's tree give, states and errors alike.
TEST(DecoderGolden, GameRoomStatesReadFromTheirPicklesMatchTheTreeOnGeneratedPickles) {
  const Bytes prefix = avatar_prefix(sample_replay(kRookReplay));
  ASSERT_FALSE(prefix.empty());
  Draws next(23);
  struct Pickle {
    Bytes bytes;
    std::vector<std::size_t> ops;     // where the opcodes lie
    // One number for each state: how many different keys it was given, since a repeated key counts
    // once.
    std::vector<std::size_t> states;  // the keys of each state, told apart
  };
  const auto pickle = [&](Fault fault) {
    Pickle p;
    auto& b = p.bytes;
    const auto op = [&](std::uint8_t o) {
      p.ops.push_back(b.size());
      b.push_back(o);
    };
    const auto memo = [&] {
      switch (next(4)) {
        case 1:
          op('q');
          // The memo numbers are random and may repeat. Nothing in a whole pickle looks them up;
          // only one of the wild values does.
          b.push_back(static_cast<std::uint8_t>(next(200)));
          break;
        case 2:
          op('r');
          append_raw(b, std::uint32_t{next(200)});
          break;
        case 3: op(0x94); break;
        default: break;
      }
    };
    const auto text = [&](std::string_view t) {
      // The same text with a length of one byte or of four.
      if (next(2) == 0) {
        op(0x8c);
        b.push_back(static_cast<std::uint8_t>(t.size()));
      } else {
        op('X');
        append_raw(b, static_cast<std::uint32_t>(t.size()));
      }
      b.insert(b.end(), t.begin(), t.end());
      memo();
    };
    std::size_t values = 0;
    // Counts keys and values together. A list with fewer of them than the place drawn stays whole.
    const std::size_t wild_at = fault == kWild ? next(10) : SIZE_MAX;
    // A key or value, or at the chosen place one of another form.
    const auto value = [&](bool key, std::string_view name) {
      if (values++ == wild_at) {
        // The op, then its bytes: an int key or value, an empty list, LONG1, bytes, a text not UTF-8, a lone
        // surrogate (which the tree mends), a Python 2 string, a memo look-up, an eight-byte-long text.
        static const std::pair<std::uint8_t, Bytes> kWildValues[] = {
            {'K', {3}},
            {']', {}},
            {0x8a, {1, 5}},
            {'C', {2, 'i', 'd'}},
            {0x8c, {2, 'i', 0xFF}},
            {0x8c, {4, 'a', 0xED, 0xA0, 0x80}},
            {'U', {2, 'i', 'd'}},
            {'h', {0}},
            {0x8d, {2, 0, 0, 0, 0, 0, 0, 0, 'i', 'd'}},
        };
        // One draw in ten writes False; the others draw again from the nine forms in the table.
        // Some of these, such as a small int in a value's place, are ordinary there, so the state
        // may still read.
        switch (next(10)) {
          case 9: op(0x89); break;
          default: {
            const auto& [o, rest] = kWildValues[next(std::size(kWildValues))];
            op(o);
            b.insert(b.end(), rest.begin(), rest.end());
          }
        }
        return;
      }
      if (key) return text(name);
      switch (next(6)) {
        case 0:
          op('K');
          b.push_back(static_cast<std::uint8_t>(next(256)));
          break;
        case 1:
          op('M');
          append_raw(b, static_cast<std::uint16_t>(next(65536)));
          break;
        case 2:
          op('J');
          append_raw(b, static_cast<std::int32_t>(next(2000000)) - 1000000);
          break;
        case 3: op(next(2) == 0 ? 0x88 : 0x89); break;
        case 4: op('N'); break;
        default: {
          if (next(2) == 0) {
            op('G');
            // Dividing by 7 gives doubles that use their full precision, so a reading through a
            // narrower type would show.
            const auto bits = std::byteswap(std::bit_cast<std::uint64_t>(static_cast<double>(next(9999)) / 7.0));
            append_raw(b, bits);
          } else {
            text(next(2) == 0 ? "Rook" : "");
          }
        }
      }
      // text() has put down a memo mark of its own by now, so a text value can carry two in a row.
      memo();
    };
    static constexpr std::string_view kKeys[] = {"id", "name", "teamId", "isBot", "isConnected", "maxHealth"};
    const auto state = [&] {
      op('}');
      memo();
      std::set<std::string_view> keys;
      // `value` is given the key's name but an empty one for the value, which it does not use.
      const auto item = [&] {
        const auto key = kKeys[next(std::size(kKeys))];
        keys.insert(key);
        value(true, key);
        value(false, {});
      };
      // Up to two batches of up to three items drawn from six keys, so keys repeat within a state
      // and the later value has to win.
      for (std::uint32_t batches = next(3), i = 0; i < batches; ++i) {
        const auto n = next(4);
        if (n == 1 && next(2) == 0) {
          item();
          op('s');
          continue;
        }
        op('(');
        for (std::uint32_t k = 0; k < n; ++k) item();
        op('u');
      }
      p.states.push_back(keys.size());
    };
    const auto header = next(3);
    const std::size_t frame = begin_pickle(b, p.ops, header);
    // One list in eight is an empty tuple, which must read as a list without states.
    if (next(8) == 0) {
      op(')');
      memo();
    } else {
      op(']');
      memo();
      for (std::uint32_t batches = next(3), i = 0; i < batches; ++i) {
        const auto n = next(3);
        if (n == 1 && next(2) == 0) {
          state();
          op('a');
          continue;
        }
        op('(');
        for (std::uint32_t k = 0; k < n; ++k) state();
        op('e');
      }
    }
    static constexpr std::uint8_t kOps[] = {'K', 'X', 0x8c, 0x88, 'N', 'G', 'h', ']',  '}', ')',
                                            '(', 'u', 's',  'e',  'a', '.', 'q', 0x86, 'C', 'U'};
    end_pickle(b, p.ops, frame, header != 0, fault, kOps, next);
    return p;
  };

  std::size_t read = 0;
  std::size_t other = 0;
  for (int round = 0; round < 150; ++round) {
    for (int fault = kWhole; fault < kFaults; ++fault) {
      // The fault in the players' or the bots' list; the observers' list is not read.
      const bool in_bots = next(2) == 0;
      // Only one of the two lists carries the fault, so a reader cannot pass by looking at the
      // other alone.
      const Pickle players = pickle(in_bots ? kWhole : static_cast<Fault>(fault));
      const Pickle bots = pickle(in_bots ? static_cast<Fault>(fault) : kWhole);
      Bytes observers(next(4), std::uint8_t{0xFE});
      const Bytes body = avatar_call("onGameRoomStateChanged", {&players.bytes, &bots.bytes, &observers});
      for (const bool strict : {false, true}) {
        SCOPED_TRACE(testing::Message() << "round " << round << " fault " << fault << (strict ? " strict" : ""));
        DecodedPacket kept;
        DecodedPacket last;
        decode_both_ways(prefix, body, strict, kept, last);
        if (HasFatalFailure()) return;
        const auto* want = last.payload.get_if<DecodedPayload::GameRoomStateChanged>();
        const auto* got = kept.payload.get_if<DecodedPayload::GameRoomStateChanged>();
        ASSERT_EQ(want != nullptr, got != nullptr) << kind_name(last.payload);
        if (want == nullptr) {
          ++other;
          continue;
        }
        ++read;
        // The sizes are compared before the loops, so indexing `got` and stepping its iterator
        // next to that of `want` stay in range.
        ASSERT_EQ(got->player_states.size(), want->player_states.size());
        for (std::size_t i = 0; i < want->player_states.size(); ++i) {
          const auto& w = want->player_states[i];
          const auto& g = got->player_states[i];
          ASSERT_EQ(g.size(), w.size()) << "state " << i;
          for (auto a = w.begin(), b = g.begin(); a != w.end(); ++a, ++b) {
            EXPECT_EQ(a->first, b->first) << "state " << i;
            ASSERT_TRUE(a->second && b->second);
            // The kind is checked on its own, so a bool that came back as an int fails whatever
            // compare_keys makes of the pair.
            EXPECT_EQ(a->second->kind(), b->second->kind()) << a->first;
            EXPECT_EQ(dovuzeruro::pickle::compare_keys(*a->second, *b->second), 0) << a->first;
          }
        }
        if (fault == kWhole) {
          // The states of the players come first and those of the bots after them, in the order
          // written.
          std::vector<std::size_t> keys = players.states;
          keys.insert(keys.end(), bots.states.begin(), bots.states.end());
          ASSERT_EQ(want->player_states.size(), keys.size());
          for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(want->player_states[i].size(), keys[i]);
        }
      }
    }
  }
  // Whole lists all read, and faults mostly gave another event.
  EXPECT_GE(read, 150u * 2);
  EXPECT_GT(other, 150u * 2);
}

TEST(DecoderGolden, SampleReplaysHoldEveryEventKind) {
  // Holds the variant's indices, gathered over both sample replays and both modes, since a strict
  // decoder can give kinds a lenient one does not.
  std::set<std::size_t> seen;
  for (const char* name : {kRookReplay, "20260404_183000_second_battle_Tern.krevreplay"}) {
    const auto replay = sample_replay(name);
    for (bool strict : {false, true}) {
      for (const auto& p : decode_all(replay, strict)) seen.insert(p.payload.value.index());
    }
  }
  for (std::size_t i = 0; i < std::variant_size_v<DecodedPayload::Variant>; ++i) {
    if (seen.count(i) == 0) {
      // emplace needs its index at compile time while i is known only at run time, so the fold
      // below goes over all the indices and acts on the one that equals i.
      DecodedPayload probe;
      // Name the missing kind through a default-constructed alternative of that index.
      [&]<std::size_t... I>(std::index_sequence<I...>) { ((I == i ? (probe.value.emplace<I>(), 0) : 0), ...); }
      (std::make_index_sequence<std::variant_size_v<DecodedPayload::Variant>>{});
      ADD_FAILURE() << "no " << kind_name(probe) << " in the sample replays";
    }
  }
}

// Builds a parsed packet directly, without a stream. The arguments are not held to the entity
// definitions, so a test can leave some out or give them another type.
Packet method_packet(std::uint32_t entity, std::string method, std::vector<rpc::ArgValue> args) {
  return Packet{0, 7, 1.0f, krev_replays::packets::EntityMethod{entity, std::move(method), std::move(args)}};
}

// Takes the pairs by value so that nested dictionaries can be moved in.
rpc::ArgValue dict(std::vector<std::pair<std::string, rpc::ArgValue>> fields) {
  rpc::FixedDict d;
  for (auto& [k, v] : fields) d.insert(k, std::move(v));
  return rpc::ArgValue{std::move(d)};
}

rpc::ArgValue blob(std::string_view bytes) { return rpc::ArgValue{rpc::BlobValue{{bytes.begin(), bytes.end()}}}; }

TEST(Decoder, AppliesArgumentDefaultsAndWidths) {
  const DecoderContext ctx;
  // The speed factor is left out and must come out as 1.
  auto direction = decode_packet(ctx, method_packet(5, "receiveTorpedoDirection",
                                                    {rpc::ArgValue{std::uint32_t{3}}, rpc::ArgValue{std::uint16_t{2}},
                                                     rpc::ArgValue{rpc::Vector3{1, 2, 3}}, rpc::ArgValue{0.5f}}));
  ASSERT_TRUE(direction.payload.is<DecodedPayload::TorpedoDirection>());
  EXPECT_EQ(direction.payload.get_if<DecodedPayload::TorpedoDirection>()->speed_factor, 1.0f);

  // The salvo id is wider than 32 bits and keeps its low half: 0x100000005 becomes 5. The first
  // dictionary has no owner, which reads as 0, and the avatar id is the entity the packet was
  // addressed to.
  auto shots = decode_packet(
      ctx, method_packet(
               5, "receiveArtilleryShots",
               {rpc::ArgValue{rpc::ArgValue::Array{dict({{"salvoID", rpc::ArgValue{std::uint64_t{0x100000005}}},
                                                         {"shots", rpc::ArgValue{rpc::ArgValue::Array{dict({})}}}}),
                                                   dict({})}}}));
  const auto* salvos = shots.payload.get_if<DecodedPayload::ArtilleryShots>();
  ASSERT_NE(salvos, nullptr);
  ASSERT_EQ(salvos->salvos.size(), 1u) << "an empty dictionary is skipped";
  EXPECT_EQ(salvos->salvos[0].salvo_id, 5u);
  EXPECT_EQ(salvos->salvos[0].owner_id, 0u);
  EXPECT_EQ(debug_string(salvos->avatar_id), "AvatarId(5)");

  // With one argument there is no finish type, and has_winner stays false for the value 1.
  auto end = decode_packet(ctx, method_packet(5, "onBattleEnd", {rpc::ArgValue{std::int8_t{1}}}));
  const auto* battle_end = end.payload.get_if<DecodedPayload::BattleEnd>();
  ASSERT_NE(battle_end, nullptr);
  EXPECT_FALSE(battle_end->finish_type);
  EXPECT_FALSE(battle_end->has_winner);

  // The winner is kept as an unsigned byte, so -1 becomes 255. A finish type the constants do not
  // name is shown by its number.
  auto unnamed = decode_packet(
      ctx, method_packet(5, "onBattleEnd", {rpc::ArgValue{std::int8_t{-1}}, rpc::ArgValue{std::uint8_t{200}}}));
  const auto* finish = unnamed.payload.get_if<DecodedPayload::BattleEnd>();
  ASSERT_TRUE(finish && finish->finish_type);
  EXPECT_EQ(finish->finish_type->name(), "200");
  EXPECT_EQ(finish->winner, 255);
}

// What the shell hit and what it did there are two numbers of the kill, named through two constants tables.
TEST(Decoder, NamesAShotKillsHitKindAndShellHitType) {
  const DecoderContext ctx;
  // Without a shell the dictionary has no shellHitType key at all, which is not the same as
  // holding a zero.
  auto kill = [](std::optional<std::uint8_t> shell) {
    std::vector<std::pair<std::string, rpc::ArgValue>> fields{{"hitType", rpc::ArgValue{std::uint8_t{3}}},
                                                              {"shotID", rpc::ArgValue{std::uint16_t{7}}}};
    if (shell) fields.emplace_back("shellHitType", rpc::ArgValue{*shell});
    return dict(std::move(fields));
  };
  auto packet = decode_packet(
      ctx,
      method_packet(5, "receiveShotKills",
                    {rpc::ArgValue{rpc::ArgValue::Array{dict(
                        {{"ownerID", rpc::ArgValue{std::uint32_t{2000}}},
                         {"kills", rpc::ArgValue{rpc::ArgValue::Array{kill(2), kill(std::nullopt), kill(99)}}}})}}}));
  const auto* kills = packet.payload.get_if<DecodedPayload::ShotKills>();
  ASSERT_NE(kills, nullptr);
  // One missing number must not drop the kill or shift its neighbours.
  ASSERT_EQ(kills->kills.size(), 3u);
  for (const auto& k : kills->kills) EXPECT_EQ(k.hit_type, rpc::HitKind::HIT_ENTITY);
  EXPECT_EQ(kills->kills[0].shell_hit_type, rpc::ShellHitType::SHELL_HIT_TYPE_MAJORHIT);
  EXPECT_EQ(kills->kills[1].shell_hit_type.name(), "") << "a kill without one leaves it unknown";
  EXPECT_EQ(kills->kills[2].shell_hit_type.name(), "99");
}

// The decoder keeps the kind it named for each id; a kind given again, or an id past the kept ones, reads
// as the constants name it.
TEST(Decoder, NamesRepeatedAndLargeKillIdsAsTheConstantsDo) {
  const DecoderContext ctx;
  // Has ids that return after others in between, the pair 1023 and 1024 on either side of a power
  // of two, and the largest 32-bit value, which must not be used as an index.
  const std::uint32_t ids[] = {3, 2, 3, 99, 2, 1023, 1024, 99, 4096, 0xFFFFFFFF, 1024, 3};
  rpc::ArgValue::Array kills;
  for (const auto id : ids) {
    kills.push_back(dict({{"hitType", rpc::ArgValue{id}}, {"shellHitType", rpc::ArgValue{id}}}));
  }
  auto packet = decode_packet(
      ctx, method_packet(5, "receiveShotKills",
                         {rpc::ArgValue{rpc::ArgValue::Array{dict({{"kills", rpc::ArgValue{std::move(kills)}}})}}}));
  const auto* decoded = packet.payload.get_if<DecodedPayload::ShotKills>();
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(decoded->kills.size(), std::size(ids));
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    // from_id names the kind straight from the constants, so it serves as the reference for
    // whatever the decoder remembered.
    EXPECT_EQ(decoded->kills[i].hit_type, rpc::HitKind::from_id(ids[i], *ctx.constants)) << ids[i];
    EXPECT_EQ(decoded->kills[i].shell_hit_type, rpc::ShellHitType::from_id(ids[i], *ctx.constants)) << ids[i];
  }
  EXPECT_EQ(decoded->kills[0].hit_type, rpc::HitKind::HIT_ENTITY);
  EXPECT_EQ(decoded->kills[3].hit_type.name(), "99");
}

TEST(Decoder, StrictFlagDecidesWhatUnreadableValuesBecome) {
  // A pickle naming a class: the data-only reader makes an inert record, which is no damage statistics.
  const std::string with_class =
      "\x80\x02"
      "cos\nsystem\nq\x00.";
  struct Case {
    const char* what;
    Packet packet;
  } cases[] = {
      {"unknown ribbon", method_packet(1, "onRibbon", {rpc::ArgValue{std::int8_t{50}}})},
      {"pickle with a class reference", method_packet(1, "receiveDamageStat", {blob(with_class)})},
      {"not a pickle", method_packet(1, "receiveDamageStat", {blob("junk")})},
      {"yaw that is no float", method_packet(1, "receiveTorpedoDirection",
                                             {rpc::ArgValue{std::uint32_t{1}}, rpc::ArgValue{std::uint32_t{1}},
                                              rpc::ArgValue{rpc::Vector3{}}, rpc::ArgValue{std::uint32_t{1}}})},
      {"short consumable blob", method_packet(1, "onConsumableUsed", {blob("abc"), rpc::ArgValue{1.0f}})},
  };
  // The same packet is decoded under both settings. Strict decoding must give Invalid, while the
  // lenient one must keep some other event.
  for (const auto& c : cases) {
    DecoderContext lenient;
    DecoderContext strict;
    strict.strict = true;
    const auto soft = decode_packet(lenient, c.packet);
    const auto hard = decode_packet(strict, c.packet);
    EXPECT_TRUE(hard.payload.is<DecodedPayload::Invalid>()) << c.what << ": " << kind_name(hard.payload);
    EXPECT_FALSE(soft.payload.is<DecodedPayload::Invalid>()) << c.what;
  }
  const auto ribbon = decode_packet(DecoderContext{}, cases[0].packet);
  // The lenient decoder keeps the number it could not name.
  ASSERT_TRUE(ribbon.payload.is<DecodedPayload::Ribbon>());
  EXPECT_EQ(ribbon.payload.get_if<DecodedPayload::Ribbon>()->ribbon, rpc::Ribbon::unknown(50));
}

// Pickles from CPython, protocol 2: [{"name": "Rook", "teamId": 1}] and [{"name": "Bot", "isBot": True}].
const std::string kRookStates{
    "\x80\x02]q\x00}q\x01(X\x04\x00\x00\x00nameq\x02X\x04\x00\x00\x00Rookq\x03X\x06\x00\x00\x00teamIdq\x04K\x01ua.",
    49};
// The literal is split before `Bot` because a hex escape takes in all hex digits after it, and
// \x00B would become one character. The length is given since the pickle contains zero bytes, at
// which a string built from the bare literal would end.
const std::string kBotStates{
    "\x80\x02]q\x00}q\x01(X\x04\x00\x00\x00nameq\x02X\x03\x00\x00\x00"
    "Botq\x03X\x05\x00\x00\x00isBotq\x04\x88ua.",
    46};

// The players' and the bots' pickles are the last two arguments; the others are the same in all
// the cases.
Packet arena_packet(std::string_view players, std::string_view bots) {
  return method_packet(
      1, "onArenaStateReceived",
      {rpc::ArgValue{std::uint64_t{77}}, rpc::ArgValue{std::int8_t{1}}, blob(""), blob(players), blob(bots)});
}

TEST(Decoder, ReadsPlayerStatesWhenFirstAskedWithTheStrictDecodersAnswer) {
  const auto arena = decode_packet(DecoderContext{}, arena_packet(kRookStates, kBotStates));
  const auto* event = arena.payload.get_if<DecodedPayload::ArenaStateReceived>();
  ASSERT_NE(event, nullptr) << kind_name(arena.payload);
  EXPECT_EQ(event->arena_id, 77u);
  // Null here means that both lists read without a fault.
  EXPECT_EQ(event->unreadable(), nullptr);
  ASSERT_EQ(event->players.size(), 1u);
  EXPECT_EQ(event->players[0].username, "Rook");
  EXPECT_EQ(event->players[0].team_id, 1);
  ASSERT_EQ(event->bots.size(), 1u);
  EXPECT_TRUE(event->bots[0].is_bot);
  // A copy shares the reading, and the reading equals the eager one.
  const auto copy = *event;
  // Compares addresses and not contents, so a copy that read the pickle a second time would fail.
  EXPECT_EQ(&copy.players.states(), &event->players.states());
  EXPECT_EQ(
      event->players.states(),
      read_player_states({reinterpret_cast<const std::uint8_t*>(kRookStates.data()), kRookStates.size()}).value());

  // What the pickle holds when it holds no player states: {"name": "Rook"}, [1], a cut-off list, no pickle.
  const std::string not_list{"\x80\x02}q\x00X\x04\x00\x00\x00nameq\x01X\x04\x00\x00\x00Rookq\x02s.", 29};
  const std::string not_dict{
      "\x80\x02]q\x00K\x01"
      "a.",
      9};
  // Each case spoils one list and leaves the other good. Cutting the first pickle to 30 of its 49
  // bytes ends it on a memo opcode whose number is missing.
  struct Case {
    const char* what;
    std::string players;
    std::string bots;
    std::string reason;  // a prefix of it
  } cases[] = {
      {"players not a list", not_list, kBotStates, "player states are not a list"},
      {"a bot not a dictionary", kRookStates, not_dict, "a player state is not a dictionary"},
      {"cut-off pickle", kRookStates.substr(0, 30), kBotStates, "pickle: pickle ends early"},
      {"no pickle at all", "junk", kBotStates, "pickle: "},
      {"empty bots", kRookStates, "", "pickle: pickle ends early"},
  };
  DecoderContext strict;
  strict.strict = true;
  for (const auto& c : cases) {
    // The lenient decoder still gives the event and reports the fault through unreadable(); the
    // strict one gives Invalid, and its reason must be the same text.
    const auto lenient = decode_packet(DecoderContext{}, arena_packet(c.players, c.bots));
    const auto* lazy = lenient.payload.get_if<DecodedPayload::ArenaStateReceived>();
    ASSERT_NE(lazy, nullptr) << c.what;
    ASSERT_NE(lazy->unreadable(), nullptr) << c.what;
    EXPECT_TRUE(lazy->unreadable()->starts_with(c.reason)) << c.what << ": " << *lazy->unreadable();
    const auto hard = decode_packet(strict, arena_packet(c.players, c.bots));
    const auto* invalid = hard.payload.get_if<DecodedPayload::Invalid>();
    ASSERT_NE(invalid, nullptr) << c.what << ": " << kind_name(hard.payload);
    EXPECT_EQ(invalid->reason, *lazy->unreadable()) << c.what;
    // The list that does not read holds no states; the other one still reads.
    const bool players_bad = lazy->players.error() != nullptr;
    EXPECT_TRUE((players_bad ? lazy->players : lazy->bots).empty()) << c.what;
    EXPECT_EQ((players_bad ? lazy->bots : lazy->players).size(), 1u) << c.what;
  }

  const auto spawned =
      decode_packet(DecoderContext{}, method_packet(1, "onNewPlayerSpawnedInBattle", {blob(not_dict)}));
  // The same rule holds for an event with a single list.
  const auto* late = spawned.payload.get_if<DecodedPayload::NewPlayerSpawnedInBattle>();
  ASSERT_NE(late, nullptr) << kind_name(spawned.payload);
  ASSERT_NE(late->unreadable(), nullptr);
  EXPECT_EQ(*late->unreadable(), "a player state is not a dictionary");
  EXPECT_TRUE(late->bots.empty());
}

TEST(Decoder, MapsRibbonIdsThroughItsOwnTable) {
  struct Case {
    std::int8_t id;
    rpc::Ribbon expected;
  } cases[] = {
      {6, rpc::Ribbon::from_id(6)},
      {23, rpc::Ribbon::from_id(23)},
      {24, rpc::Ribbon::unknown(24)},
      {33, rpc::RibbonKind::Buff},
      {39, rpc::RibbonKind::AcousticHit},
      {40, rpc::RibbonKind::AcousticHitSecond},
      {41, rpc::RibbonKind::AcousticHitNeutral},
      {0, rpc::Ribbon::unknown(0)},
      {-3, rpc::Ribbon::unknown(-3)},
  };
  for (const auto& c : cases) {
    const auto p = decode_packet(DecoderContext{}, method_packet(1, "onRibbon", {rpc::ArgValue{c.id}}));
    const auto* r = p.payload.get_if<DecodedPayload::Ribbon>();
    ASSERT_NE(r, nullptr);
    // Widened to int so that a failure prints a number; a stream would show an int8_t as a
    // character.
    EXPECT_EQ(r->ribbon, c.expected) << int{c.id};
    EXPECT_EQ(r->raw_id, c.id);
  }
  EXPECT_EQ(rpc::Ribbon(rpc::RibbonKind::Buff).code(), 23);
}

TEST(Decoder, UnpacksMinimapVision) {
  // Packs 768 into bits 0 to 10, 1024 into bits 11 to 21 and 128 into bits 22 to 29, and sets bit
  // 31. These must read as 0, 0.5 and 0, with one of the three booleans set.
  const std::uint32_t packed = 768u | (1024u << 11) | (128u << 22) | (1u << 31);
  const auto p = decode_packet(
      DecoderContext{},
      method_packet(1, "updateMinimapVisionInfo",
                    {rpc::ArgValue{rpc::ArgValue::Array{
                         dict({{"vehicleID", rpc::ArgValue{std::uint32_t{9}}}, {"packedData", rpc::ArgValue{packed}}}),
                         dict({{"vehicleID", rpc::ArgValue{std::uint32_t{8}}},
                               {"packedData", rpc::ArgValue{std::uint32_t{1u << 30}}}})}},
                     rpc::ArgValue{rpc::ArgValue::Array{}}}));
  const auto* info = p.payload.get_if<DecodedPayload::MinimapVisionInfo>();
  ASSERT_TRUE(info && info->vehicles.size() == 2);
  EXPECT_EQ(info->vehicles[0], (MinimapVision{EntityId(9), 0.0f, 0.5f, 0.0f, false, true, false}));
  // The second word has only bit 30 set, which must turn on both no_position and flag.
  EXPECT_TRUE(info->vehicles[1].no_position);
  EXPECT_TRUE(info->vehicles[1].flag);
}

TEST(ReplayScan, FindsTheArenaOfCompleteAndLiveReplays) {
  const auto rook = sample_replay(kRookReplay);
  const auto wren = sample_replay("20260403_210509_first_battle_Wren.krevreplay");
  const auto id = find_arena_id(sample_specs(), {}, rook);
  // Checked before the comparison below, as two missing ids would compare equal.
  ASSERT_TRUE(id);
  EXPECT_EQ(id, find_arena_id(sample_specs(), {}, wren)) << "two recordings of one battle";

  auto read = [](const char* name) {
    std::ifstream in(kSample / "replays" / name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  // Built from two separate files, the metadata and the packets, instead of one finished replay.
  auto live = ReplayFile::from_parts(read("tempArenaInfo.json"), read("temp.krevreplay"));
  ASSERT_TRUE(live) << live.error().debug_string();
  const auto scan = scan_arena_state(sample_specs(), {}, *live);
  ASSERT_TRUE(scan);
  // The live battle must have an arena id of its own, so a constant or left-over id would fail.
  EXPECT_NE(scan->arena_id, *id);
  EXPECT_EQ(scan->players.size(), 3u);
  EXPECT_EQ(scan->players[0].username, "Tern");

  ReplayFile empty = *live;
  // Without packets there is nothing to find an id in, so the result must be empty.
  empty.packet_data.clear();
  EXPECT_FALSE(find_arena_id(sample_specs(), {}, empty));
}

TEST(ReplayScan, CollectsVehicleFactsPerEntity) {
  auto facts = collect_vehicle_facts({}, rpc::GameConstants::builtin());
  // The observers are passed as pointers, so `facts` must outlive the run; its results are read
  // from it afterwards.
  PacketObserver* observers[] = {&facts};
  auto done = decode_replay_with_visitors(sample_specs(), rpc::GameConstants::builtin(), {}, sample_replay(kRookReplay),
                                          observers);
  ASSERT_TRUE(done) << done.error().debug_string();
  ASSERT_EQ(facts.facts().size(), 3u);
  const auto& sunk = facts.facts().at(EntityId(2001));
  // The health checked below is 41000 - 40 * 300 = 29000, so a ship can be sunk with health left
  // on record, and `alive` cannot be worked out from health alone.
  EXPECT_FALSE(sunk.alive);
  EXPECT_EQ(sunk.burning_flags, 0b0101);
  EXPECT_EQ(sunk.visibility_flags, 4u);
  EXPECT_EQ(sunk.max_health, 41000.0f);
  EXPECT_EQ(sunk.health, 41000.0f - 40 * 300);
  EXPECT_EQ(sunk.team_id, 1);
  EXPECT_EQ(sunk.crew_params_id, krev_core::GameParamId(3500001));
  EXPECT_EQ(sunk.skills_for(SkillShipClass::Cruiser), (std::vector<std::uint8_t>{2, 7, 9}));
  ASSERT_TRUE(sunk.ship_config);
  // The metadata holds the ship id in 64 bits, so it is cut to its low 32 for the comparison.
  EXPECT_EQ(sunk.ship_params_id.value(), sample_replay(kRookReplay).meta.vehicles[1].shipId & 0xFFFFFFFF);
  EXPECT_EQ(sunk.modules.size(), 5u);  // its hull and artillery modules, and three the game data does not know
  EXPECT_EQ(sunk.buoyancy_state, rpc::DepthState::SURFACE);
  EXPECT_EQ(sunk.selected_weapon, rpc::WeaponType::ARTILLERY);
}

}  // namespace
