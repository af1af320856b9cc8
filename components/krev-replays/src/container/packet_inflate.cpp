#include "container/packet_inflate.hpp"

#include <libdeflate.h>
#include <sys/mman.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>

namespace krev_replays::detail {
namespace {

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

struct Inflater {
  z_stream stream{};
  bool ready = false;
  Inflater() { ready = inflateInit(&stream) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

// `out` holds packet_len + 1 bytes: a stream that fills the spare byte is larger than declared.
[[nodiscard]] std::expected<void, ParseError> zlib_inflate_into(std::span<const std::uint8_t> compressed,
                                                                std::span<std::uint8_t> out,
                                                                std::uint32_t packet_len) {
  // The section comes from a file of at most 1 GiB, so its size fits zlib's counters.
  if (compressed.size() > std::numeric_limits<uInt>::max()) return std::unexpected(parse_errors::InvalidPacketData{});
  Inflater inflater;
  if (!inflater.ready) return std::unexpected(parse_errors::Io{ENOMEM, "could not set up the packet stream decoder"});
  z_stream& zs = inflater.stream;
  zs.next_in = const_cast<Bytef*>(compressed.data());  // zlib's API is not const-correct; it only reads
  zs.avail_in = static_cast<uInt>(compressed.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  // One call runs until the stream ends, the input runs out or the output is full.
  const int status = inflate(&zs, Z_NO_FLUSH);
  if (status == Z_STREAM_END) {
    if (zs.avail_in != 0 || zs.total_out != packet_len) return std::unexpected(parse_errors::InvalidPacketData{});
    return {};
  }
  if (status != Z_OK && status != Z_BUF_ERROR) return std::unexpected(parse_errors::InvalidPacketData{});
  if (zs.avail_out == 0) return std::unexpected(parse_errors::InvalidPacketData{});
  return std::unexpected(parse_errors::IncompleteReplay{});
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
  PacketBytes out = fresh_output(packet_len);
  const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(libdeflate_alloc_decompressor());
  if (decompressor) {
    std::size_t used_in = 0;
    std::size_t produced = 0;
    // libdeflate checks the header and the Adler-32 itself; the whole input must be the stream, and the
    // stream exactly the declared size.
    const auto result = libdeflate_zlib_decompress_ex(decompressor.get(), compressed.data(), compressed.size(),
                                                      out.data(), packet_len, &used_in, &produced);
    if (result == LIBDEFLATE_SUCCESS && used_in == compressed.size() && produced == packet_len) {
      out.pop_back();
      return out;
    }
  }
  // Failures are rare and libdeflate does not tell a cut stream from a corrupt one: zlib decides.
  auto status = zlib_inflate_into(compressed, out, packet_len);
  if (!status) return std::unexpected(std::move(status.error()));
  out.pop_back();
  return out;
}

std::expected<PacketBytes, ParseError> inflate_packet_stream_zlib(std::span<const std::uint8_t> compressed,
                                                                  std::uint32_t packet_len) {
  PacketBytes out = fresh_output(packet_len);
  auto status = zlib_inflate_into(compressed, out, packet_len);
  if (!status) return std::unexpected(std::move(status.error()));
  out.pop_back();
  return out;
}

}  // namespace krev_replays::detail
