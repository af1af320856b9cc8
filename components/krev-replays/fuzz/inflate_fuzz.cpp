// libFuzzer target: the packet section's inflate against zlib's own. The input is a mode byte, a piece
// size (0: all at once) and a raw deflate stream. The harness wraps the stream with a zlib header and the
// Adler-32 of what libdeflate, the more lenient inflater, makes of it, so that streams only a lenient
// inflater accepts reach the comparison.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "src/container/packet_inflate.hpp"

namespace {

constexpr std::size_t kMaxOutput = 1 << 20;

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The bits of the first byte pick a header from the input, a wrong checksum, a missing or extra byte, a
  // cut, and a declared size one off.
  const std::uint8_t mode = data[0];
  const std::size_t piece = data[1];
  std::span<const std::uint8_t> raw(data + 2, size - 2);
  std::vector<std::uint8_t> stream = {0x78, 0x9c};
  if ((mode & 32) && raw.size() >= 2) {
    stream = {raw[0], raw[1]};
    raw = raw.subspan(2);
  }

  std::vector<std::uint8_t> plain(kMaxOutput);
  std::size_t plain_len = 0;
  const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(libdeflate_alloc_decompressor());
  if (!d) return 0;
  if (libdeflate_deflate_decompress(d.get(), raw.data(), raw.size(), plain.data(), plain.size(), &plain_len) !=
      LIBDEFLATE_SUCCESS) {
    plain_len = 0;
  }
  stream.insert(stream.end(), raw.begin(), raw.end());
  auto adler = static_cast<std::uint32_t>(adler32(1, plain.data(), static_cast<uInt>(plain_len)));
  if (mode & 1) ++adler;
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<std::uint8_t>(adler >> shift));
  if (mode & 2) stream.pop_back();
  if (mode & 4) stream.push_back(0);
  if (mode & 64) stream.resize(stream.size() / 2);
  auto declared = static_cast<std::uint32_t>(plain_len);
  if (mode & 8) {
    declared += 1;
  } else if ((mode & 16) && declared > 0) {
    declared -= 1;
  }

  const auto fast = [&]() -> std::expected<krev_replays::PacketBytes, krev_replays::ParseError> {
    if (piece == 0) return krev_replays::detail::inflate_packet_stream(stream, declared);
    krev_replays::detail::PacketInflater inflater(declared);
    for (std::span<const std::uint8_t> rest(stream); !rest.empty();) {
      const auto n = std::min(piece, rest.size());
      if (auto fed = inflater.feed(rest.first(n)); !fed) return std::unexpected(fed.error());
      rest = rest.subspan(n);
    }
    return inflater.finish();
  }();
  const auto reference = krev_replays::detail::inflate_packet_stream_zlib(stream, declared);
  if (fast.has_value() != reference.has_value()) std::abort();
  if (fast ? *fast != *reference : fast.error().kind() != reference.error().kind()) std::abort();
  return 0;
}
