/*
 * Checks the message codec over in-memory streams, both ways and at each layer: a four-byte
 * length, a zlib stream, and the archive inside it. The helpers build those layers separately, so
 * a test can damage one and leave the others valid, which shows which step refuses the input.
 * ScriptedReader and RecordingWriter stand in for the transport and can cut, split or fail it on
 * demand. Many tests compare whole error texts, so rewording an error in the codec fails here.
 */
#include "qh_collab_protocol/protocol/codec.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include <fmt/format.h>

#include "corpus.hpp"

namespace qh_collab_protocol::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A receive half that hands out its bytes in chunks of at most `chunk`, then ends or fails with `error`.
class ScriptedReader final : public ByteReader {
 public:
  // The default chunk of 1 MiB hands over short streams whole. The chunk must not be 0, since a
  // read of 0 bytes means the end of the stream.
  ScriptedReader(Bytes bytes, std::size_t chunk = 1 << 20, std::string error = {})
      : bytes_(std::move(bytes)), chunk_(chunk), error_(std::move(error)) {}
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into) override {
    // The error waits until the bytes are used up, so a test can place a failure at an exact
    // position. Without an error text the stream ends cleanly with 0.
    if (at_ == bytes_.size()) {
      if (!error_.empty()) return std::unexpected(error_);
      return 0;
    }
    // A read may return less than asked: with a chunk of 3, a request for 4 bytes gets 3 and then
    // 1.
    const std::size_t n = std::min({into.size(), chunk_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
    at_ += n;
    return n;
  }
  // Shows how far the codec read, to catch bytes left over or taken too early.
  std::size_t consumed() const { return at_; }

 private:
  Bytes bytes_;
  std::size_t chunk_;
  std::string error_;
  std::size_t at_ = 0;
};

// Collects what is sent and counts the calls, so a test can tell one write of a frame from several
// writes of its parts.
class RecordingWriter final : public ByteWriter {
 public:
  explicit RecordingWriter(std::string error = {}) : error_(std::move(error)) {}
  std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override {
    // A failing writer keeps no bytes and counts no call.
    if (!error_.empty()) return std::unexpected(error_);
    written.insert(written.end(), bytes.begin(), bytes.end());
    ++writes;
    return {};
  }
  Bytes written;
  int writes = 0;

 private:
  std::string error_;
};

// Least significant byte first: 100 gives 100, 0, 0, 0, and 16777217 gives 1, 0, 0, 1.
Bytes prefix(std::uint32_t n) {
  return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
          static_cast<std::uint8_t>(n >> 24)};
}

// Sized once: g++ 12 at -O3 reads an insert after a four-byte vector as out of bounds.
Bytes frame_of(const Bytes& payload) {
  Bytes out(4 + payload.size());
  // The length covers the payload alone, not its own four bytes.
  const Bytes length = prefix(static_cast<std::uint32_t>(payload.size()));
  std::copy(length.begin(), length.end(), out.begin());
  std::copy(payload.begin(), payload.end(), out.begin() + 4);
  return out;
}

Bytes zlib_of(const Bytes& data) {
  // compressBound gives the worst case for this input. compress2 then overwrites size with the
  // bytes really written, which is why the vector is shrunk afterwards.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 1), Z_OK);
  out.resize(size);
  return out;
}

// Reduces a read to its error text. Success gives "no error", so an input that is wrongly accepted
// shows up as a mismatch; a StreamClosed result counts as success here too.
std::string read_error(Bytes stream, std::size_t chunk = 1 << 20, std::string error = {}) {
  ScriptedReader reader(std::move(stream), chunk, std::move(error));
  auto result = read_message(reader, MAX_MESSAGE_SIZE);
  if (result) return "no error";
  return result.error().message;
}

// NaN differs from itself, so a message holding one cannot be compared with ==. Just the playback
// speed is looked at; a corpus entry with NaN in another field needs a case here.
bool has_nan(const CollabMessage& m) {
  if (const auto* p = m.get_if<CollabMessage::PlaybackState>()) return std::isnan(p->speed);
  return false;
}

// Round-trips the corpus and gathers the variant indices it meets, so that the final count reveals
// an alternative without a corpus entry.
TEST(Codec, EveryVariantRoundTripsFieldForFieldThroughShortReads) {
  std::set<std::size_t> variants;
  for (const auto& entry : test::message_corpus()) {
    SCOPED_TRACE(entry.name);
    variants.insert(entry.message.index());
    const auto frame = encode_message(entry.message);
    ASSERT_TRUE(frame) << frame.error().message;
    // The payload is one zlib stream at level 1.
    ASSERT_GE(frame->size(), 6U);
    EXPECT_EQ((*frame)[4], 0x78);
    EXPECT_EQ((*frame)[5], 0x01);
    // Chunks of 3 split even the four-byte length, so the codec has to join short reads.
    ScriptedReader reader(*frame, 3);
    auto read = read_message(reader, MAX_MESSAGE_SIZE);
    ASSERT_TRUE(read) << read.error().message;
    // A read yields either a message or StreamClosed, so success alone does not prove that a
    // message came back.
    const auto* message = std::get_if<CollabMessage>(&*read);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->index(), entry.message.index());
    if (!has_nan(entry.message)) {
      EXPECT_EQ(*message, entry.message);
    }
    // Bit for bit, NaN payloads and signed zeros included.
    EXPECT_EQ(archive_message(*message).value(), archive_message(entry.message).value());
    // Reading must stop exactly at the frame's end, or the next frame on the stream would start at
    // the wrong byte.
    EXPECT_EQ(reader.consumed(), frame->size());
  }
  EXPECT_EQ(variants.size(), COLLAB_MESSAGE_VARIANTS);
}

// The second read succeeds only if the first took its own frame and nothing more. Index 33 is
// Heartbeat.
TEST(Codec, FramesFollowEachOtherOnOneStream) {
  Bytes stream;
  for (const auto& m : {CollabMessage{CollabMessage::Heartbeat{}}, CollabMessage{CollabMessage::UserLeft{7}}}) {
    const auto frame = encode_message(m).value();
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  ScriptedReader reader(stream);
  EXPECT_EQ(std::get<CollabMessage>(read_message(reader, MAX_MESSAGE_SIZE).value()).index(), 33U);
  EXPECT_EQ(std::get<CollabMessage>(read_message(reader, MAX_MESSAGE_SIZE).value()),
            CollabMessage{CollabMessage::UserLeft{7}});
}

TEST(Codec, ReadFailuresGiveTheirTexts) {
  // The length promises 100 bytes but 40 follow. The filler never reaches the inflater, as the
  // read fails first.
  Bytes hundred = prefix(100);
  hundred.resize(4 + 40, 0xAB);
  struct Case {
    const char* what;
    Bytes stream;
    std::string error;  // of the transport once the bytes are used up; empty: a clean end
    std::string expected;
  };
  // Each text names the part being read and how far it got. At 16777216 the length check passes
  // and the error moves on to the payload; one more is refused by the check itself. Note that a
  // stream ending cleanly before a frame is an error here, not StreamClosed, and that a reset
  // inside the payload stays an error although the same word closes the stream during the length.
  const Case cases[] = {
      {"length at the limit is accepted, then the payload is missing", prefix(16'777'216), "",
       "read payload (16777216 bytes): stream ended at byte 0/16777216"},
      {"length past the limit", prefix(16'777'217), "", "message too large: 16777217 > 16777216"},
      {"two bytes of the prefix", {1, 0}, "", "read len: stream ended at byte 2/4"},
      {"clean finish between frames", {}, "", "read len: stream ended at byte 0/4"},
      {"payload cut at 40 of 100", hundred, "", "read payload (100 bytes): stream ended at byte 40/100"},
      {"transport failure without a closing word", {}, "timed out", "read len: read error at byte 0/4: timed out"},
      {"reset in the payload is an error, not a close", hundred, "stream reset by peer",
       "read payload (100 bytes): read error at byte 40/100: stream reset by peer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_error(c.stream, 1 << 20, c.error), c.expected);
  }
}

// There are 60 bytes after the length, yet 4 are consumed: the size is refused before any of the
// payload is read.
TEST(Codec, OversizedLengthReadsNoPayload) {
  Bytes stream = prefix(16'777'217);
  stream.resize(64, 0);
  ScriptedReader reader(stream);
  EXPECT_FALSE(read_message(reader, MAX_MESSAGE_SIZE));
  EXPECT_EQ(reader.consumed(), 4U);
}

TEST(Codec, TransportTextsThatNameAnEndReadAsClosed) {
  for (const char* text : {"connection closed", "stream finished", "reset", "peer reset the stream"}) {
    SCOPED_TRACE(text);
    // Covers a failure before the first byte and one after three of the four length bytes; both
    // read as closed.
    for (const Bytes& partial : {Bytes{}, Bytes{1, 0, 0}}) {
      ScriptedReader reader(partial, 1, text);
      auto result = read_message(reader, MAX_MESSAGE_SIZE);
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_TRUE(std::holds_alternative<StreamClosed>(*result));
    }
  }
}

TEST(Codec, BadPayloadsAreRefusedByTheirStep) {
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(7);
  Bytes noise(300);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  const Bytes noise_stream = zlib_of(noise);
  struct Case {
    const char* what;
    Bytes payload;
    const char* starts_with;
  };
  // The first three cases fail while inflating. The last two are complete zlib streams, so they
  // get as far as the archive check: the byte 33 is a valid tag, but on its own it is shorter than
  // a root.
  const Case cases[] = {
      {"not zlib", {1, 2, 3, 4, 5}, "zlib decompress: "},
      {"zero-length frame", {}, "zlib decompress: "},
      {"zlib stream cut short", Bytes(noise_stream.begin(), noise_stream.begin() + 20), "zlib decompress: "},
      {"zlib of random bytes", noise_stream, "archive deserialize: "},
      {"zlib of too few bytes for a message", zlib_of({33}), "archive deserialize: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The frame's length matches the payload, so the refusal comes from the content. Just the
    // start is compared, which leaves the detail after the step's name free to vary.
    const std::string error = read_error(frame_of(c.payload));
    EXPECT_TRUE(error.starts_with(c.starts_with)) << error;
  }
}

TEST(Codec, BytesAfterTheZlibStreamAreRefused) {
  // The message itself is valid; the one extra byte is the sole reason for refusal.
  Bytes payload = zlib_of(archive_message(CollabMessage{CollabMessage::Heartbeat{}}).value());
  payload.push_back(0);
  EXPECT_EQ(read_error(frame_of(payload)), "zlib decompress: bytes after the end of the stream");
}

// A zlib stream of `size` zero bytes, compressed piece by piece so that the test never holds them all.
Bytes zeros_stream(std::uint64_t size) {
  // Zeroed members make zlib use its default allocator; deflateInit reads them, so they must be
  // set beforehand.
  z_stream z{};
  deflateInit(&z, 9);
  Bytes piece(1 << 20, 0);
  Bytes out;
  Bytes buffer(1 << 16);
  for (std::uint64_t left = size; left > 0 || z.avail_in > 0;) {
    // New input is loaded once the old is used up. The same block of zeros serves each time, with
    // the final piece cut to what is left: 128 MiB plus 1 byte takes 128 full pieces and then one
    // of a single byte.
    if (z.avail_in == 0) {
      const auto n = static_cast<uInt>(std::min<std::uint64_t>(left, piece.size()));
      z.next_in = piece.data();
      z.avail_in = n;
      left -= n;
    }
    // This turns true as the final piece is loaded, so deflate is told to finish in that same
    // call.
    const bool last = left == 0;
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
    // deflate moves next_out past the last byte it wrote, so this range is exactly the new output.
    out.insert(out.end(), buffer.data(), z.next_out);
    if (last && z.avail_in == 0 && z.avail_out != 0) break;
  }
  deflateEnd(&z);
  return out;
}

TEST(Codec, InflatingStopsAtTheCap) {
  // About 130 KiB that would inflate to 129 MiB.
  const Bytes bomb = zeros_stream(MAX_INFLATED_SIZE + (1 << 20));
  // Keeps the payload far below the message limit, so the refusal can come from the inflated size
  // alone.
  ASSERT_LT(bomb.size(), 1U << 20);
  EXPECT_EQ(read_error(frame_of(bomb)), "zlib decompress: inflated size exceeds 134217728 bytes");
}

// A link not yet admitted reads with small limits: the payload and the inflated bytes each pass at their
// limit and fail one byte under it, and the cap holds however large the kept inflate buffer has grown.
TEST(Codec, ReadLimitsBoundThePayloadAndWhatItInflatesTo) {
  const CollabMessage join = CollabMessage::Join{"Somebody", {}};
  const Bytes archive = archive_message(join).value();
  const Bytes payload = zlib_of(archive);
  // Reads the same frame afresh each time, in chunks of 7, so the limits are all that differs
  // between the checks.
  const auto read_with = [&](ReadLimits limits) -> std::string {
    ScriptedReader reader(frame_of(payload), 7);
    auto result = read_message(reader, limits);
    if (!result) return result.error().message;
    return std::get<CollabMessage>(*result) == join ? "ok" : "another message";
  };
  const std::uint64_t p = payload.size();
  const std::uint64_t a = archive.size();
  // A large message first leaves the thread's inflate buffer large.
  (void)decode_payload(zeros_stream(1 << 20), MAX_INFLATED_SIZE);
  EXPECT_EQ(read_with({.max_payload = p, .max_inflated = a}), "ok");
  EXPECT_EQ(read_with({.max_payload = p - 1, .max_inflated = a}), fmt::format("message too large: {} > {}", p, p - 1));
  EXPECT_EQ(read_with({.max_payload = p, .max_inflated = a - 1}),
            fmt::format("zlib decompress: inflated size exceeds {} bytes", a - 1));
  EXPECT_EQ(decode_payload(payload, a).value(), join);
  // A limit of 0 is treated as 1, as the number in the text shows.
  EXPECT_EQ(decode_payload(payload, 0).error().message, "zlib decompress: inflated size exceeds 1 bytes");
  // A limit above the cap is the cap.
  EXPECT_EQ(decode_payload(zeros_stream(MAX_INFLATED_SIZE + 1), MAX_INFLATED_SIZE * 2).error().message,
            "zlib decompress: inflated size exceeds 134217728 bytes");
}

// The archive of a message with one byte changed, framed.
Bytes patched_frame(const CollabMessage& message, std::size_t from_end, std::uint8_t value) {
  // from_end counts from 1 for the last byte, so it must lie between 1 and the archive's size. The
  // root's size reaches its tag, and one less reaches offset 1. The change is made before
  // compressing, so zlib's checksum matches and the archive check is what meets the bad byte.
  Bytes archive = archive_message(message).value();
  archive[archive.size() - from_end] = value;
  return frame_of(zlib_of(archive));
}

TEST(Codec, ArchiveCheckRefusesBadTagsBoolsAndTexts) {
  // The root image is the archive's last bytes; its first byte is the tag.
  const auto root_size = archive_message(CollabMessage{CollabMessage::Heartbeat{}}).value().size();
  struct Case {
    const char* what;
    Bytes frame;
    const char* expected;
  };
  // Each case spoils one byte of a valid message. The tag 34 is one past Heartbeat's 33. In "abc"
  // the first letter becomes 0xC3, which opens a two-byte UTF-8 sequence, but the "b" after it
  // cannot continue one.
  const Case cases[] = {
      {"tag 34", patched_frame(CollabMessage{CollabMessage::Heartbeat{}}, root_size, 34),
       "archive deserialize: variant tag out of range"},
      // Permissions: the tag, then its two bools.
      {"bool 2", patched_frame(CollabMessage{CollabMessage::Permissions{true, true}}, root_size - 1, 2),
       "archive deserialize: bool is neither 0 nor 1"},
      // Rejected: the tag, then at 4 an inline text of up to 8 bytes.
      {"text not UTF-8", patched_frame(CollabMessage{CollabMessage::Rejected{"abc"}}, root_size - 4, 0xC3),
       "archive deserialize: text is not valid UTF-8"},
      {"display option 32", patched_frame(CollabMessage{CollabMessage::ToggleDisplayOption{}}, root_size - 1, 32),
       "archive deserialize: enumeration out of range"},
      {"optional tag 2", patched_frame(CollabMessage{CollabMessage::ClearAnnotations{}}, root_size - 8, 2),
       "archive deserialize: optional tag is neither 0 nor 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_error(c.frame), c.expected);
  }
}

TEST(Codec, ListOffsetsOutsideTheArchiveAreRefused) {
  // ShipTrailOverrides: the tag, then at 4 the list's offset and count.
  const CollabMessage message{CollabMessage::ShipTrailOverrides{{"one"}}};
  Bytes archive = archive_message(message).value();
  const auto root_size = archive_message(CollabMessage{CollabMessage::Heartbeat{}}).value().size();
  // Turns offset 4 within the root into an index into the whole archive, because the list's
  // contents come before the root.
  const std::size_t field = archive.size() - root_size + 4;
  // Tries an offset far before the archive, one far past it and a small wrong one.
  for (const std::int32_t offset : {-100000, 100000, 1}) {
    SCOPED_TRACE(offset);
    Bytes bad = archive;
    std::memcpy(bad.data() + field, &offset, 4);
    EXPECT_TRUE(read_error(frame_of(zlib_of(bad))).starts_with("archive deserialize: "));
  }
}

TEST(Codec, EncodingRefusesPayloadsPastTheLimit) {
  std::mt19937 random(1);
  // Random bytes hardly compress, so the payload stays large; the size is 64 x 64 x 4.
  Bytes data(4096 * 4);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  const CollabMessage message{CollabMessage::SelfSilhouette{data, 64, 64}};
  const auto frame = encode_message(message).value();
  // The limit applies to the compressed payload, so the four length bytes are taken off. Exactly
  // this size is accepted and one byte less is refused.
  const auto compressed = frame.size() - 4;
  EXPECT_TRUE(encode_message(message, compressed));
  const auto refused = encode_message(message, compressed - 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "outgoing message too large (compressed): " + std::to_string(compressed) + " > " +
                std::to_string(compressed - 1));
}

TEST(Codec, WriteSendsOneFrameInOneWrite) {
  RecordingWriter writer;
  const CollabMessage message{CollabMessage::Ping{3, {1, 2}, {4, 5, 6}}};
  ASSERT_TRUE(write_message(writer, message));
  // The length and the payload must go out in a single call.
  EXPECT_EQ(writer.writes, 1);
  EXPECT_EQ(writer.written, encode_message(message).value());
  RecordingWriter failing("connection lost");
  EXPECT_EQ(write_message(failing, message).error().message, "write: connection lost");
  // write_frame takes bytes that are already framed, here the ones recorded above, and reports a
  // failure with the same text as write_message.
  EXPECT_EQ(write_frame(failing, writer.written).error().message, "write: connection lost");
}

TEST(Codec, UnarchiveRefusesBuffersShorterThanARoot) {
  // 33 is a valid tag, so it is the missing rest of the root that gets this refused.
  EXPECT_TRUE(unarchive_message(Bytes{33}).error().message.starts_with("archive deserialize: "));
}

}  // namespace
}  // namespace qh_collab_protocol::protocol
