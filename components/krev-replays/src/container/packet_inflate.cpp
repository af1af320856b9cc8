#include "container/packet_inflate.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "krev_core/huge_pages.hpp"
#include "krev_core/try.hpp"

namespace krev_replays::detail {
namespace {

constexpr int kZlibWrapped = 15;
constexpr int kRawDeflate = -15;

ParseError setup_failed() { return parse_errors::Io{ENOMEM, "could not set up the packet stream decoder"}; }

PacketBytes fresh_output(std::uint32_t packet_len) {
  PacketBytes out(static_cast<std::size_t>(packet_len) + 1);
  // A fresh buffer of tens of MiB faults in page by page; huge pages cut that cost.
  krev_core::advise_huge_pages(out.data(), out.size());
  return out;
}

std::uint32_t read_be32(const std::array<std::uint8_t, 4>& p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// zlib takes 32-bit lengths; pieces larger than this are fed in steps.
constexpr std::size_t kMaxStep = std::numeric_limits<uInt>::max();

}  // namespace

PacketInflater::PacketInflater(std::uint32_t packet_len) : packet_len_(packet_len), out_(fresh_output(packet_len)) {
  ready_ = inflateInit2(&zs_, kRawDeflate) == Z_OK;
  zs_.next_out = out_.data();
  zs_.avail_out = static_cast<uInt>(out_.size());
}

PacketInflater::~PacketInflater() {
  if (ready_) inflateEnd(&zs_);
}

// Where the input runs out before the stream ends: a full output means the stream is larger than declared.
ParseError PacketInflater::ran_out() const {
  if (zs_.avail_out == 0) return parse_errors::InvalidPacketData{};
  return parse_errors::IncompleteReplay{};
}

std::expected<void, ParseError> PacketInflater::feed(std::span<const std::uint8_t> piece, bool last) {
  if (!ready_) return std::unexpected(setup_failed());
  if (phase_ == Phase::Header || phase_ == Phase::DictionaryId) KREV_TRY(feed_header(piece));
  if (phase_ == Phase::Body) KREV_TRY(feed_body(piece, last));
  if (phase_ == Phase::Trailer) KREV_TRY(feed_trailer(piece));
  return {};
}

// The two-byte header (RFC 1950), checked in zlib's order and with its answers.
std::expected<void, ParseError> PacketInflater::feed_header(std::span<const std::uint8_t>& piece) {
  while (!piece.empty() && held_count_ < (phase_ == Phase::Header ? 2u : 4u)) {
    held_[held_count_++] = piece.front();
    piece = piece.subspan(1);
  }
  if (phase_ == Phase::Header) {
    if (held_count_ < 2) return {};
    const unsigned cmf = held_[0];
    const unsigned flg = held_[1];
    if ((cmf * 256 + flg) % 31 != 0 || (cmf & 0x0f) != Z_DEFLATED || (cmf >> 4) + 8 > 15) {
      return std::unexpected(parse_errors::InvalidPacketData{});
    }
    held_count_ = 0;
    phase_ = (flg & 0x20) ? Phase::DictionaryId : Phase::Body;
    if (phase_ == Phase::Body) return {};
    return feed_header(piece);
  }
  // A preset dictionary: zlib reads its 4-byte id, then asks for a dictionary we never have.
  if (held_count_ < 4) return {};
  return std::unexpected(parse_errors::InvalidPacketData{});
}

std::expected<void, ParseError> PacketInflater::feed_body(std::span<const std::uint8_t>& piece, bool last) {
  while (!piece.empty()) {
    const std::size_t step = std::min(piece.size(), kMaxStep);
    zs_.next_in = const_cast<Bytef*>(piece.data());  // zlib's API is not const-correct; it only reads
    zs_.avail_in = static_cast<uInt>(step);
    // Runs until the deflate data ends, the input runs out or the output is full.
    const int status = inflate(&zs_, last && step == piece.size() ? Z_FINISH : Z_NO_FLUSH);
    piece = piece.subspan(step - zs_.avail_in);
    if (status == Z_STREAM_END) {
      phase_ = Phase::Trailer;
      return {};
    }
    if (status != Z_OK && status != Z_BUF_ERROR) return std::unexpected(parse_errors::InvalidPacketData{});
    // inflate stops with input left only when the output is full: the stream is larger than declared.
    if (zs_.avail_in != 0) return std::unexpected(parse_errors::InvalidPacketData{});
  }
  return {};
}

// The Adler-32 of the inflated bytes, big-endian; nothing may follow it.
std::expected<void, ParseError> PacketInflater::feed_trailer(std::span<const std::uint8_t> piece) {
  if (piece.empty()) return {};
  if (held_count_ == 4) return std::unexpected(parse_errors::InvalidPacketData{});
  const std::size_t take = std::min(piece.size(), 4 - held_count_);
  std::copy_n(piece.begin(), take, held_.begin() + static_cast<std::ptrdiff_t>(held_count_));
  held_count_ += take;
  if (held_count_ < 4) return {};
  // zlib's own Adler-32 is about a fifth of its inflate time; libdeflate's is several times faster.
  if (read_be32(held_) != libdeflate_adler32(1, out_.data(), zs_.total_out)) {
    return std::unexpected(parse_errors::InvalidPacketData{});
  }
  if (piece.size() > take) return std::unexpected(parse_errors::InvalidPacketData{});
  return {};
}

std::expected<PacketBytes, ParseError> PacketInflater::finish() {
  if (!ready_) return std::unexpected(setup_failed());
  if (phase_ != Phase::Trailer || held_count_ < 4) return std::unexpected(ran_out());
  if (zs_.total_out != packet_len_) return std::unexpected(parse_errors::InvalidPacketData{});
  out_.pop_back();
  return std::move(out_);
}

std::expected<PacketBytes, ParseError> inflate_packet_stream(std::span<const std::uint8_t> compressed,
                                                             std::uint32_t packet_len) {
  PacketInflater inflater(packet_len);
  KREV_TRY(inflater.feed(compressed, true));
  return inflater.finish();
}

std::expected<PacketBytes, ParseError> inflate_packet_stream_zlib(std::span<const std::uint8_t> compressed,
                                                                  std::uint32_t packet_len) {
  PacketBytes out = fresh_output(packet_len);
  z_stream zs{};
  if (inflateInit2(&zs, kZlibWrapped) != Z_OK) return std::unexpected(setup_failed());
  zs.next_in = const_cast<Bytef*>(compressed.data());
  zs.avail_in = static_cast<uInt>(std::min(compressed.size(), kMaxStep));
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&zs, Z_NO_FLUSH);
  const bool ended = status == Z_STREAM_END;
  const bool failed = !ended && status != Z_OK && status != Z_BUF_ERROR;
  const bool full = zs.avail_out == 0;
  const bool rest = zs.avail_in != 0 || compressed.size() > kMaxStep;
  const auto total = zs.total_out;
  inflateEnd(&zs);
  if (failed) return std::unexpected(parse_errors::InvalidPacketData{});
  if (!ended) {
    if (full) return std::unexpected(parse_errors::InvalidPacketData{});
    return std::unexpected(parse_errors::IncompleteReplay{});
  }
  if (rest || total != packet_len) return std::unexpected(parse_errors::InvalidPacketData{});
  out.pop_back();
  return out;
}

}  // namespace krev_replays::detail
