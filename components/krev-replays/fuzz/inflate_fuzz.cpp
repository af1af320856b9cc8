// libFuzzer target: the packet section's fast inflate against zlib's. The input is a raw deflate stream;
// when libdeflate can inflate it, the harness wraps it with the header and the Adler-32 of that output, so
// that a stream only one of the two accepts shows up as a difference instead of a checksum failure.
#include <libdeflate.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "src/container/packet_inflate.hpp"

namespace {

constexpr std::size_t kMaxOutput = 1 << 20;

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks how the trailer is made: from the raw inflate's output, or shifted by one.
  const std::uint8_t mode = data[0];
  const std::span<const std::uint8_t> raw(data + 1, size - 1);

  std::vector<std::uint8_t> plain(kMaxOutput);
  std::size_t plain_len = 0;
  const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(libdeflate_alloc_decompressor());
  if (!d) return 0;
  if (libdeflate_deflate_decompress(d.get(), raw.data(), raw.size(), plain.data(), plain.size(), &plain_len) !=
      LIBDEFLATE_SUCCESS) {
    plain_len = 0;
  }
  std::vector<std::uint8_t> stream = {0x78, 0x9c};
  stream.insert(stream.end(), raw.begin(), raw.end());
  auto adler = static_cast<std::uint32_t>(adler32(1, plain.data(), static_cast<uInt>(plain_len)));
  if (mode & 1) ++adler;
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<std::uint8_t>(adler >> shift));
  if (mode & 2) stream.pop_back();
  if (mode & 4) stream.push_back(0);
  auto declared = static_cast<std::uint32_t>(plain_len);
  if (mode & 8) {
    declared += 1;
  } else if ((mode & 16) && declared > 0) {
    declared -= 1;
  }

  const auto fast = krev_replays::detail::inflate_packet_stream(stream, declared);
  const auto reference = krev_replays::detail::inflate_packet_stream_zlib(stream, declared);
  if (fast.has_value() != reference.has_value()) std::abort();
  if (fast ? *fast != *reference : fast.error().kind() != reference.error().kind()) std::abort();
  return 0;
}
