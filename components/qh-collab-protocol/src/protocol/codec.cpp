/*
 * Turns messages into frames and back. Writing builds an archive, compresses it with zlib and puts
 * the compressed length in front; reading takes the length, then the payload, inflates it within
 * limits, checks the archive and converts it. Each stage bounds the next: the announced length
 * before the payload is allocated, the inflated size before a large buffer is reserved, and the
 * memory a message would take before it is built. Working buffers are kept per thread, so calls on
 * different threads share none of them.
 */
#include "qh_collab_protocol/protocol/codec.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "krev_core/default_init_allocator.hpp"
#include "protocol/footprint.hpp"
#include "protocol/wire.hpp"

namespace qh_collab_protocol::protocol {
namespace {

namespace archive = krev_core::archive;

// The prefix counts the compressed bytes after it and not itself. Both directions use this
// constant, so changing it changes the wire format.
constexpr std::size_t kPrefix = 4;
// The largest archive, compression or inflate buffer that a thread keeps between messages.
constexpr std::size_t kKeptInflateBuffer = std::size_t{8} << 20;

std::unexpected<ProtocolError> fail(std::string message) { return std::unexpected(ProtocolError{std::move(message)}); }
// A sound archive whose content no valid message has.
std::unexpected<ProtocolError> refuse(std::string message) {
  return std::unexpected(ProtocolError{std::move(message), true});
}

std::string zlib_text(int code, const z_stream& z) {
  // zlib's own text is more precise when there is one. The table covers results that leave it
  // null, such as inflate running out of input with Z_BUF_ERROR.
  if (z.msg != nullptr) return z.msg;
  switch (code) {
    case Z_BUF_ERROR:
      return "incomplete or truncated stream";
    case Z_MEM_ERROR:
      return "out of memory";
    case Z_DATA_ERROR:
      return "invalid data";
    case Z_STREAM_ERROR:
      return "stream error";
    default:
      return fmt::format("zlib error {}", code);
  }
}

// Writes what the message refers to first and its fixed-size root last. Serializing records in the
// resolver where those parts landed, and resolve then writes the root from those positions, so the
// two calls must see the same unchanged message.
std::expected<void, ProtocolError> archive_into(archive::Writer& w, const CollabMessage& message) {
  using C = wire::MessageCodec;
  C::Resolver resolver;
  if (!C::serialize(w, message.value, resolver)) return fail("archive serialize: " + w.error);
  w.pad(C::align);
  const std::size_t root = w.pos();
  // Growing the buffer may move it, so the pointer for resolve is taken afterwards. The zero fill
  // gives bytes that resolve does not write a fixed value instead of leftovers.
  w.buf.resize(root + C::size, 0);
  C::resolve(w.buf.data() + root, root, resolver, message.value);
  // The limit also keeps the later cast of the size to zlib's 32-bit counter lossless.
  if (w.buf.size() > std::numeric_limits<std::int32_t>::max()) {
    return fail("archive serialize: archive of 2^31 bytes or more");
  }
  return {};
}

}  // namespace

// The plain archive without compression or prefix, built in a writer of its own, so the result is
// handed over and not copied from a thread's buffer.
std::expected<std::vector<std::uint8_t>, ProtocolError> archive_message(const CollabMessage& message) {
  archive::Writer w;
  if (auto done = archive_into(w, message); !done) return std::unexpected(done.error());
  return std::move(w.buf);
}

// The order of the stages is essential: the walk and the converter receive the data without its
// size, so they may run only after the checker has accepted the archive. Converting comes last
// because it is the step that allocates the message.
std::expected<CollabMessage, ProtocolError> unarchive_message(std::span<const std::uint8_t> bytes) {
  using C = wire::MessageCodec;
  if (bytes.size() < C::size) {
    return fail(fmt::format("archive deserialize: {} bytes are too few for a message", bytes.size()));
  }
  // The root has no stored position; it is the last C::size bytes. A byte added after the archive
  // would therefore shift it and spoil the reading.
  const std::size_t root = bytes.size() - C::size;
  archive::Checker checker;
  checker.data = bytes.data();
  checker.size = bytes.size();
  checker.end = bytes.size();
  if (!checker.enter(root, C::size, C::align, [&] { return C::check(checker, root); })) {
    return fail(fmt::format("archive deserialize: {}",
                            checker.reason != nullptr ? checker.reason : "the archive is not a message"));
  }
  footprint::Walk walk{.data = bytes.data(), .budget = converted_budget(bytes.size())};
  footprint::add<C::Value>(walk, root);
  if (walk.long_list != 0) {
    return refuse(fmt::format("archive deserialize: a list of {} entries is longer than any message holds ({})",
                              walk.long_list, walk.long_list_limit));
  }
  // A small archive can describe a much larger message in memory, so the estimated heap use is
  // held against a budget derived from the archive's own size.
  if (walk.heap > walk.budget) {
    return refuse(fmt::format("archive deserialize: the message would take more than {} bytes in memory for {} "
                              "bytes of archive",
                              walk.budget, bytes.size()));
  }
  archive::Converter converter;
  converter.data = bytes.data();
  CollabMessage message{CollabMessage::Heartbeat{}};
  C::convert(converter, root, message.value);
  return message;
}

std::expected<std::vector<std::uint8_t>, ProtocolError> encode_message(const CollabMessage& message) {
  return encode_message(message, MAX_MESSAGE_SIZE);
}

// The limit applies to the compressed payload without the prefix, and a payload of exactly
// max_payload bytes still passes. Too large a message is found only after compressing, since the
// size is not known earlier.
std::expected<std::vector<std::uint8_t>, ProtocolError> encode_message(const CollabMessage& message,
                                                                       std::uint64_t max_payload) {
  // The archive and the compressed bytes go through buffers that each thread keeps: only the frame itself,
  // a tenth of the archive's size or so, is allocated per message.
  thread_local archive::Writer writer;
  thread_local std::vector<std::uint8_t, krev_core::DefaultInitAllocator<std::uint8_t>> scratch;
  // Clearing drops what the last call on this thread left, even one that failed halfway, but keeps
  // the memory. Root positions count from the buffer's start, so it must be empty here.
  writer.buf.clear();
  writer.error.clear();
  writer.shared.clear();
  struct Trim {
    ~Trim() {
      if (writer.buf.capacity() > kKeptInflateBuffer) writer.buf = {};
      if (scratch.capacity() > kKeptInflateBuffer) scratch = {};
    }
  } trim;
  if (auto done = archive_into(writer, message); !done) return std::unexpected(done.error());

  z_stream z{};
  // Level 1 favours speed over size. Window bits of 15 produce the zlib header and trailer that
  // inflateInit expects on the reading side.
  if (const int rc = deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY); rc != Z_OK) {
    return fail("zlib compress: " + zlib_text(rc, z));
  }
  // With room for the worst case, a single deflate call with Z_FINISH completes the stream, so a
  // result other than Z_STREAM_END is a failure and not a request for more output.
  const auto bound = deflateBound(&z, static_cast<uLong>(writer.buf.size()));
  scratch.resize(bound);
  z.next_in = writer.buf.data();
  z.avail_in = static_cast<uInt>(writer.buf.size());
  z.next_out = scratch.data();
  z.avail_out = static_cast<uInt>(bound);
  const int rc = deflate(&z, Z_FINISH);
  const std::size_t compressed = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return fail("zlib finish: " + zlib_text(rc, z));
  if (compressed > max_payload) {
    return fail(fmt::format("outgoing message too large (compressed): {} > {}", compressed, max_payload));
  }
  std::vector<std::uint8_t> frame(kPrefix + compressed);
  const auto n = static_cast<std::uint32_t>(compressed);
  // The lowest byte goes first, whatever the machine's byte order: a payload of 300 bytes gets the
  // prefix 44, 1, 0, 0, as 44 + 1 * 256 = 300.
  for (std::size_t i = 0; i < kPrefix; ++i) frame[i] = static_cast<std::uint8_t>(n >> (8 * i));
  std::memcpy(frame.data() + kPrefix, scratch.data(), compressed);
  return frame;
}

std::expected<CollabMessage, ProtocolError> decode_payload(std::span<const std::uint8_t> payload) {
  return decode_payload(payload, MAX_INFLATED_SIZE);
}

std::expected<CollabMessage, ProtocolError> decode_payload(std::span<const std::uint8_t> payload,
                                                           std::uint64_t max_inflated) {
  std::uint64_t inflated = 0;
  return decode_payload(payload, max_inflated, inflated);
}

std::expected<CollabMessage, ProtocolError> decode_payload(std::span<const std::uint8_t> payload,
                                                           std::uint64_t max_inflated, std::uint64_t& inflated_bytes) {
  return decode_payload(payload, ReadLimits{.max_inflated = max_inflated}, inflated_bytes);
}

namespace {

using InflateBuffer = std::vector<std::uint8_t, krev_core::DefaultInitAllocator<std::uint8_t>>;

// Ends the zlib stream on each way out of decode_payload. The open flag is set only after
// inflateInit succeeds and cleared if the second start fails, so inflateEnd never runs on a stream
// that was not started.
struct Inflater {
  z_stream z{};
  bool open = false;
  ~Inflater() {
    if (open) inflateEnd(&z);
  }
};

// How an inflate pass ended: the stream's end, the cap, or zlib's failure.
enum class Pass : std::uint8_t { Ended, Full, Failed };

// Inflates on into `out` from `z.total_out`, growing it by doubling up to `grow_to` bytes.
Pass inflate_into(z_stream& z, InflateBuffer& out, std::uint64_t grow_to, int& rc) {
  for (;;) {
    // The buffer must not start empty, as doubling 0 would never make room. With 4096 bytes and a
    // limit of 10000 it grows to 8192 and then to 10000; filling that too ends the pass as Full.
    if (z.total_out == out.size()) {
      if (out.size() >= grow_to) return Pass::Full;
      out.resize(std::min<std::uint64_t>(out.size() * 2, grow_to));
    }
    // Set anew in each round, because resizing may have moved the buffer.
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) return Pass::Ended;
    // Without room left it only needs more output; with room left the input ended before the stream did.
    if (rc == Z_BUF_ERROR && z.avail_out == 0) continue;
    if (rc != Z_OK) return Pass::Failed;
  }
}

// The last bytes inflated so far: at the end, the archive's root image, which comes last.
struct Tail {
  static constexpr std::size_t kSize = wire::MessageCodec::size;
  std::array<std::uint8_t, kSize> bytes{};
  std::size_t held = 0;

  void add(const std::uint8_t* data, std::size_t n) {
    if (n >= kSize) {
      std::memcpy(bytes.data(), data + (n - kSize), kSize);
      held = kSize;
      return;
    }
    // Drops just enough of the oldest bytes to fit the new ones. If kSize were 10, with 10 held
    // and 4 arriving, kept is 6: bytes 4 to 9 move to the front and the new four follow. The
    // ranges can overlap, hence memmove.
    const std::size_t kept = std::min(held, kSize - n);
    std::memmove(bytes.data(), bytes.data() + (held - kept), kept);
    std::memcpy(bytes.data() + kept, data, n);
    held = kept + n;
  }
};

// Inflates the rest of the stream through a small window whose bytes are dropped: the archive's whole size,
// as long as it stays within `cap`, and its last bytes.
Pass count_rest(z_stream& z, std::uint64_t cap, int& rc, Tail& tail) {
  // Output can be thrown away because inflate keeps its own history for back references. Being
  // thread_local, the 64 KiB stay off the stack.
  thread_local std::array<std::uint8_t, std::size_t{64} << 10> window;
  for (;;) {
    // Checked once per round, so a stream may pass the cap by at most one window before it is
    // stopped. The last round can pass it as well, which is why the stream's end is compared again
    // below.
    if (z.total_out > cap) return Pass::Full;
    z.next_out = window.data();
    z.avail_out = static_cast<uInt>(window.size());
    rc = inflate(&z, Z_NO_FLUSH);
    tail.add(window.data(), window.size() - z.avail_out);
    if (rc == Z_STREAM_END) return z.total_out > cap ? Pass::Full : Pass::Ended;
    if (rc == Z_BUF_ERROR && z.avail_out == 0) continue;
    if (rc != Z_OK) return Pass::Failed;
  }
}

// A list of the root's own past every message's limit, read from the root's image alone, so that such an
// archive is refused before it is asked for and inflated again.
std::optional<std::unexpected<ProtocolError>> long_root_list(const Tail& tail) {
  // Fewer bytes than a root image cannot be judged here; unarchive_message reports such an archive
  // as too short.
  if (tail.held < Tail::kSize) return std::nullopt;
  footprint::Walk walk{.data = tail.bytes.data(), .image_only = true};
  // The tail holds nothing but the root image, so the root sits at position 0 here and not at its
  // place in the archive.
  footprint::add<wire::MessageCodec::Value>(walk, 0);
  if (walk.long_list == 0) return std::nullopt;
  return refuse(fmt::format("archive deserialize: a list of {} entries is longer than any message holds ({})",
                            walk.long_list, walk.long_list_limit));
}

}  // namespace

std::expected<CollabMessage, ProtocolError> decode_payload(std::span<const std::uint8_t> payload,
                                                           const ReadLimits& limits, std::uint64_t& inflated_bytes) {
  // Stays 0 when the stream does not inflate to its end, and otherwise reports the full inflated
  // size, even if the archive is then refused. A caller can thus account for the work that a bad
  // message caused.
  inflated_bytes = 0;
  // The caller's limit can lower the general maximum but not raise it. A limit of 0 becomes 1, so
  // that the buffer has a byte to start with.
  const std::uint64_t max_inflated = std::max<std::uint64_t>(std::min(limits.max_inflated, MAX_INFLATED_SIZE), 1);
  // With a budget only the first window is inflated unasked; the rest is counted, reserved, inflated again.
  const bool reserving = limits.budget != nullptr && max_inflated > UNRESERVED_INFLATE;
  const std::uint64_t grow_to = reserving ? UNRESERVED_INFLATE : max_inflated;
  Inflater inflater;
  z_stream& z = inflater.z;
  if (const int rc = inflateInit(&z); rc != Z_OK) return fail("zlib decompress: " + zlib_text(rc, z));
  inflater.open = true;
  // Grown without zero-filling: inflate overwrites every byte that is kept. Each reading thread keeps a
  // buffer of ordinary size for its next message, so a stream of frames does not allocate and regrow it.
  thread_local InflateBuffer kept;
  // Takes the thread's buffer and leaves kept empty until KeepSmall returns it. The first size is
  // the largest of its capacity, eight times the payload and 4096, held to grow_to: in a new
  // buffer 100 payload bytes start with 4096, and 1000 with 8000.
  auto out = std::move(kept);
  out.resize(std::min<std::uint64_t>(std::max<std::size_t>(out.capacity(), std::max<std::size_t>(payload.size() * 8, 4096)),
                                     grow_to));
  struct KeepSmall {
    InflateBuffer& buffer;
    // Runs on failures too, so a bad message does not cost the thread its buffer. It also runs
    // after the message has been converted, which matters because the archive span may point into
    // this buffer.
    ~KeepSmall() {
      if (buffer.capacity() <= kKeptInflateBuffer) kept = std::move(buffer);
    }
  } keep_small{out};
  const auto over_cap = [&] { return fail(fmt::format("zlib decompress: inflated size exceeds {} bytes", max_inflated)); };
  // zlib declares its input pointer without const, but inflate only reads through it.
  z.next_in = const_cast<Bytef*>(payload.data());
  z.avail_in = static_cast<uInt>(payload.size());
  int rc = Z_OK;
  Pass pass = inflate_into(z, out, grow_to, rc);
  InflateBuffer reserved;
  if (pass == Pass::Full && !reserving) return over_cap();
  if (pass == Pass::Full) {
    Tail tail;
    // The root image may straddle the border between the first window and the rest, so the bytes
    // already inflated go into the tail before counting continues on the same stream.
    tail.add(out.data(), z.total_out);
    pass = count_rest(z, max_inflated, rc, tail);
    if (pass == Pass::Full) return over_cap();
    if (pass == Pass::Ended) {
      const std::uint64_t total = z.total_out;
      if (z.avail_in != 0) return fail("zlib decompress: bytes after the end of the stream");
      if (auto refused = long_root_list(tail)) {
        inflated_bytes = total;
        return *refused;
      }
      // Asked only now, when the exact size is known and the cheaper refusals are done. A false
      // answer ends the message before the large buffer is allocated.
      if (!limits.budget->reserve(total)) return fail("zlib decompress: the link is ending");
      // Counting has used up the stream and dropped most of its output, so inflation starts again
      // from the first payload byte.
      inflateEnd(&z);
      z = z_stream{};
      if (const int init = inflateInit(&z); init != Z_OK) {
        inflater.open = false;
        return fail("zlib decompress: " + zlib_text(init, z));
      }
      // A byte to spare, so that the end of the stream is seen with room left.
      reserved.resize(total + 1);
      z.next_in = const_cast<Bytef*>(payload.data());
      z.avail_in = static_cast<uInt>(payload.size());
      pass = inflate_into(z, reserved, total + 1, rc);
      // The same bytes inflate the same way: the stream ends exactly at the size counted.
      if (pass == Pass::Full || (pass == Pass::Ended && z.total_out != total)) {
        return fail("zlib decompress: the stream changed between two passes");
      }
    }
  }
  if (pass != Pass::Ended) return fail("zlib decompress: " + zlib_text(rc, z));
  if (z.avail_in != 0) return fail("zlib decompress: bytes after the end of the stream");
  const std::size_t inflated = z.total_out;
  inflated_bytes = inflated;
  // The second buffer holds at least its spare byte whenever it was used, so being empty means
  // that the first one has the whole archive.
  const std::span<const std::uint8_t> archive = reserved.empty() ? std::span<const std::uint8_t>(out.data(), inflated)
                             : std::span<const std::uint8_t>(reserved.data(), inflated);
  return unarchive_message(archive);
}

// Repeats short reads until the buffer is full; an empty buffer succeeds without touching the
// stream. If the 4-byte prefix gets 3 bytes and then a read of 0, the error says "stream ended at
// byte 3/4".
std::expected<void, ProtocolError> read_exact(ByteReader& stream, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    auto n = stream.read(buffer.subspan(filled));
    if (!n) return fail(fmt::format("read error at byte {}/{}: {}", filled, buffer.size(), n.error()));
    if (*n == 0) return fail(fmt::format("stream ended at byte {}/{}", filled, buffer.size()));
    filled += *n;
  }
  return {};
}

std::expected<ReadResult, ProtocolError> read_message(ByteReader& stream, std::uint64_t max_size) {
  return read_message(stream, ReadLimits{.max_payload = max_size});
}

std::expected<ReadResult, ProtocolError> read_message(ByteReader& stream, const ReadLimits& limits) {
  std::uint64_t inflated = 0;
  return read_message(stream, limits, inflated);
}

std::expected<ReadResult, ProtocolError> read_message(ByteReader& stream, const ReadLimits& limits,
                                                      std::uint64_t& inflated_bytes) {
  inflated_bytes = 0;
  const std::uint64_t max_size = limits.max_payload;
  std::array<std::uint8_t, kPrefix> prefix{};
  if (auto got = read_exact(stream, prefix); !got) {
    const std::string& text = got.error().message;
    // An ordinary close is recognised by words in the reader's error text, so rewording those
    // errors changes the result here. A read of 0 bytes gives "stream ended", which has none of
    // these words and stays an error.
    for (const char* word : {"closed", "finished", "reset"}) {
      if (text.find(word) != std::string::npos) return ReadResult{StreamClosed{}};
    }
    return fail("read len: " + text);
  }
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < kPrefix; ++i) n |= std::uint64_t{prefix[i]} << (8 * i);
  // Comes before the allocation, since four prefix bytes alone could ask for nearly 4 GiB.
  if (n > max_size) return fail(fmt::format("message too large: {} > {}", n, max_size));
  std::vector<std::uint8_t> payload(n);
  // Once the length has arrived, a closed stream is an error and not StreamClosed, because a
  // message was cut off.
  if (auto got = read_exact(stream, payload); !got) {
    return fail(fmt::format("read payload ({} bytes): {}", n, got.error().message));
  }
  auto message = decode_payload(payload, limits, inflated_bytes);
  if (!message) return std::unexpected(message.error());
  return ReadResult{std::move(*message)};
}

std::expected<void, ProtocolError> write_frame(ByteWriter& stream, std::span<const std::uint8_t> frame) {
  if (auto written = stream.write_all(frame); !written) return fail("write: " + written.error());
  return {};
}

// The frame is complete before the first byte is written, so a message that cannot be encoded
// leaves the stream untouched and the next frame still starts at a frame border.
std::expected<void, ProtocolError> write_message(ByteWriter& stream, const CollabMessage& message) {
  auto frame = encode_message(message);
  if (!frame) return std::unexpected(frame.error());
  return write_frame(stream, *frame);
}

}  // namespace qh_collab_protocol::protocol
