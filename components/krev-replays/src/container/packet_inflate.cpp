#include "container/packet_inflate.hpp"

#include <libdeflate.h>
#include <sys/mman.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "krev_core/try.hpp"

namespace krev_replays::detail {
namespace {

struct Inflater {
  z_stream stream{};
  bool ready = false;
  explicit Inflater(int window_bits) { ready = inflateInit2(&stream, window_bits) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

constexpr int kZlibWrapped = 15;
constexpr int kRawDeflate = -15;

ParseError setup_failed() { return parse_errors::Io{ENOMEM, "could not set up the packet stream decoder"}; }

// Where the input runs out before the stream ends: a full output means the stream is larger than declared.
ParseError ran_out(const z_stream& zs) {
  if (zs.avail_out == 0) return parse_errors::InvalidPacketData{};
  return parse_errors::IncompleteReplay{};
}

// One inflate call over all of `compressed` into `out` (packet_len + 1 bytes: a stream that fills the spare
// byte is larger than declared); it runs until the stream ends, the input runs out or the output is full.
[[nodiscard]] std::expected<void, ParseError> run_inflate(Inflater& inflater, std::span<const std::uint8_t> compressed,
                                                          std::span<std::uint8_t> out, int& status) {
  // The section comes from a file of at most 1 GiB, so its size fits zlib's counters.
  if (compressed.size() > std::numeric_limits<uInt>::max()) return std::unexpected(parse_errors::InvalidPacketData{});
  if (!inflater.ready) return std::unexpected(setup_failed());
  z_stream& zs = inflater.stream;
  zs.next_in = const_cast<Bytef*>(compressed.data());  // zlib's API is not const-correct; it only reads
  zs.avail_in = static_cast<uInt>(compressed.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  status = inflate(&zs, Z_NO_FLUSH);
  if (status != Z_STREAM_END && status != Z_OK && status != Z_BUF_ERROR) {
    return std::unexpected(parse_errors::InvalidPacketData{});
  }
  return {};
}

std::uint32_t read_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

PacketBytes fresh_output(std::uint32_t packet_len) {
  PacketBytes out(static_cast<std::size_t>(packet_len) + 1);
  advise_huge_pages(out.data(), out.size());
  return out;
}

}  // namespace

void advise_huge_pages(std::uint8_t* data, std::size_t size) {
  constexpr std::uintptr_t kHuge = 2u << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

std::expected<PacketBytes, ParseError> inflate_packet_stream(std::span<const std::uint8_t> compressed,
                                                             std::uint32_t packet_len) {
  // zlib's own Adler-32 is about a fifth of its inflate; the deflate data is inflated raw and the zlib
  // wrapper (RFC 1950) is checked here, in the order and with the answers zlib gives.
  if (compressed.size() < 2) return std::unexpected(parse_errors::IncompleteReplay{});
  const unsigned cmf = compressed[0];
  const unsigned flg = compressed[1];
  if ((cmf * 256 + flg) % 31 != 0 || (cmf & 0x0f) != Z_DEFLATED || (cmf >> 4) + 8 > 15) {
    return std::unexpected(parse_errors::InvalidPacketData{});
  }
  // A preset dictionary: zlib waits for its 4-byte id, then asks for a dictionary we never have.
  if (flg & 0x20) {
    if (compressed.size() < 6) return std::unexpected(parse_errors::IncompleteReplay{});
    return std::unexpected(parse_errors::InvalidPacketData{});
  }

  PacketBytes out = fresh_output(packet_len);
  Inflater inflater(kRawDeflate);
  int status = Z_OK;
  KREV_TRY(run_inflate(inflater, compressed.subspan(2), out, status));
  const z_stream& zs = inflater.stream;
  if (status != Z_STREAM_END) return std::unexpected(ran_out(zs));
  if (zs.avail_in < 4) return std::unexpected(ran_out(zs));
  const std::size_t produced = zs.total_out;
  if (read_be32(zs.next_in) != libdeflate_adler32(1, out.data(), produced)) {
    return std::unexpected(parse_errors::InvalidPacketData{});
  }
  if (zs.avail_in != 4 || produced != packet_len) return std::unexpected(parse_errors::InvalidPacketData{});
  out.pop_back();
  return out;
}

std::expected<PacketBytes, ParseError> inflate_packet_stream_zlib(std::span<const std::uint8_t> compressed,
                                                                  std::uint32_t packet_len) {
  PacketBytes out = fresh_output(packet_len);
  Inflater inflater(kZlibWrapped);
  int status = Z_OK;
  KREV_TRY(run_inflate(inflater, compressed, out, status));
  const z_stream& zs = inflater.stream;
  if (status != Z_STREAM_END) return std::unexpected(ran_out(zs));
  if (zs.avail_in != 0 || zs.total_out != packet_len) return std::unexpected(parse_errors::InvalidPacketData{});
  out.pop_back();
  return out;
}

}  // namespace krev_replays::detail
