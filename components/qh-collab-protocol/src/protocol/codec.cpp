#include "qh_collab_protocol/protocol/codec.hpp"

#include <zlib.h>

#include <array>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "krev_core/default_init_allocator.hpp"
#include "protocol/footprint.hpp"
#include "protocol/wire.hpp"

namespace qh_collab_protocol::protocol {
namespace {

namespace archive = krev_core::archive;

constexpr std::size_t kPrefix = 4;
// The largest archive, compression or inflate buffer that a thread keeps between messages.
constexpr std::size_t kKeptInflateBuffer = std::size_t{8} << 20;

std::unexpected<ProtocolError> fail(std::string message) { return std::unexpected(ProtocolError{std::move(message)}); }

std::string zlib_text(int code, const z_stream& z) {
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

std::expected<void, ProtocolError> archive_into(archive::Writer& w, const CollabMessage& message) {
  using C = wire::MessageCodec;
  C::Resolver resolver;
  if (!C::serialize(w, message.value, resolver)) return fail("archive serialize: " + w.error);
  w.pad(C::align);
  const std::size_t root = w.pos();
  w.buf.resize(root + C::size, 0);
  C::resolve(w.buf.data() + root, root, resolver, message.value);
  if (w.buf.size() > std::numeric_limits<std::int32_t>::max()) {
    return fail("archive serialize: archive of 2^31 bytes or more");
  }
  return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ProtocolError> archive_message(const CollabMessage& message) {
  archive::Writer w;
  if (auto done = archive_into(w, message); !done) return std::unexpected(done.error());
  return std::move(w.buf);
}

std::expected<CollabMessage, ProtocolError> unarchive_message(std::span<const std::uint8_t> bytes) {
  using C = wire::MessageCodec;
  if (bytes.size() < C::size) {
    return fail(fmt::format("archive deserialize: {} bytes are too few for a message", bytes.size()));
  }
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
    return fail(fmt::format("archive deserialize: a list of {} entries is longer than any message holds ({})",
                            walk.long_list, walk.long_list_limit));
  }
  if (walk.heap > walk.budget) {
    return fail(fmt::format("archive deserialize: the message would take more than {} bytes in memory for {} "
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

std::expected<std::vector<std::uint8_t>, ProtocolError> encode_message(const CollabMessage& message,
                                                                       std::uint64_t max_payload) {
  // The archive and the compressed bytes go through buffers that each thread keeps: only the frame itself,
  // a tenth of the archive's size or so, is allocated per message.
  thread_local archive::Writer writer;
  thread_local std::vector<std::uint8_t, krev_core::DefaultInitAllocator<std::uint8_t>> scratch;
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
  if (const int rc = deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY); rc != Z_OK) {
    return fail("zlib compress: " + zlib_text(rc, z));
  }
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
  inflated_bytes = 0;
  max_inflated = std::max<std::uint64_t>(std::min(max_inflated, MAX_INFLATED_SIZE), 1);
  z_stream z{};
  if (const int rc = inflateInit(&z); rc != Z_OK) return fail("zlib decompress: " + zlib_text(rc, z));
  // Grown without zero-filling: inflate overwrites every byte that is kept. Each reading thread keeps a
  // buffer of ordinary size for its next message, so a stream of frames does not allocate and regrow it.
  thread_local std::vector<std::uint8_t, krev_core::DefaultInitAllocator<std::uint8_t>> kept;
  auto out = std::move(kept);
  out.resize(std::min<std::uint64_t>(std::max<std::size_t>(out.capacity(), std::max<std::size_t>(payload.size() * 8, 4096)),
                                     max_inflated));
  struct KeepSmall {
    decltype(out)& buffer;
    ~KeepSmall() {
      if (buffer.capacity() <= kKeptInflateBuffer) kept = std::move(buffer);
    }
  } keep_small{out};
  z.next_in = const_cast<Bytef*>(payload.data());
  z.avail_in = static_cast<uInt>(payload.size());
  int rc = Z_OK;
  while (true) {
    if (z.total_out == out.size()) {
      if (out.size() >= max_inflated) {
        inflateEnd(&z);
        return fail(fmt::format("zlib decompress: inflated size exceeds {} bytes", max_inflated));
      }
      out.resize(std::min<std::uint64_t>(out.size() * 2, max_inflated));
    }
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    // Without room left it only needs more output; with room left the input ended before the stream did.
    if (rc == Z_BUF_ERROR && z.avail_out == 0) continue;
    if (rc != Z_OK) break;
  }
  const std::string why = rc == Z_STREAM_END ? std::string{} : zlib_text(rc, z);
  const bool trailing = rc == Z_STREAM_END && z.avail_in != 0;
  const std::size_t inflated = z.total_out;
  inflated_bytes = inflated;
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return fail("zlib decompress: " + why);
  if (trailing) return fail("zlib decompress: bytes after the end of the stream");
  return unarchive_message(std::span<const std::uint8_t>(out.data(), inflated));
}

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
    for (const char* word : {"closed", "finished", "reset"}) {
      if (text.find(word) != std::string::npos) return ReadResult{StreamClosed{}};
    }
    return fail("read len: " + text);
  }
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < kPrefix; ++i) n |= std::uint64_t{prefix[i]} << (8 * i);
  if (n > max_size) return fail(fmt::format("message too large: {} > {}", n, max_size));
  std::vector<std::uint8_t> payload(n);
  if (auto got = read_exact(stream, payload); !got) {
    return fail(fmt::format("read payload ({} bytes): {}", n, got.error().message));
  }
  auto message = decode_payload(payload, limits.max_inflated, inflated_bytes);
  if (!message) return std::unexpected(message.error());
  return ReadResult{std::move(*message)};
}

std::expected<void, ProtocolError> write_frame(ByteWriter& stream, std::span<const std::uint8_t> frame) {
  if (auto written = stream.write_all(frame); !written) return fail("write: " + written.error());
  return {};
}

std::expected<void, ProtocolError> write_message(ByteWriter& stream, const CollabMessage& message) {
  auto frame = encode_message(message);
  if (!frame) return std::unexpected(frame.error());
  return write_frame(stream, *frame);
}

}  // namespace qh_collab_protocol::protocol
