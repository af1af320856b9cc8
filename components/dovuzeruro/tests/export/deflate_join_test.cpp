/*
 * Checks that deflate streams compressed apart can be glued into one stream at bit precision. Data
 * is compressed by libdeflate, find_deflate_ends locates where a stream stops, append_joinable
 * adds it to the joined bytes, and zlib, an independent decoder, inflates the result for
 * comparison with the input. Damaged streams must make find_deflate_ends give nothing. Fixed
 * random seeds repeat the same input on each run.
 */
#include "export/deflate_join.hpp"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <set>
#include <string>
#include <vector>

// Streams that libdeflate compressed apart, joined and then inflated by zlib, give the pieces back in order.
namespace {

using dovuzeruro::model_export::detail::append_joinable;
using dovuzeruro::model_export::detail::find_deflate_ends;
using Bytes = std::vector<std::uint8_t>;

Bytes deflate(const Bytes& data, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_deflate_compress_bound(compressor, data.size()));
  // The bound covers the worst case, so the compressor does not return 0 for lack of room. The
  // inner call runs before resize trims the buffer to the size written.
  out.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

// zlib's raw inflate of the whole stream; empty with `complete` false when it does not end cleanly.
Bytes inflate_raw(const Bytes& stream, bool& complete) {
  z_stream z{};
  // Negative window bits select raw deflate, without a zlib header or checksum, and 15 allows the
  // full 32 KiB window.
  inflateInit2(&z, -15);
  Bytes out, chunk(1 << 16);
  z.next_in = const_cast<Bytes::value_type*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  // When a cut stream runs out of input, inflate returns Z_BUF_ERROR and the loop ends. The bytes
  // decoded so far are still returned, so callers check `complete` as well; bytes left over after
  // the end also turn it false.
  while (result == Z_OK) {
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    result = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk.data(), z.next_out);
  }
  complete = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

// Pieces of many kinds: empty, one byte, runs, text-like, random (which libdeflate stores), a mix with
// block-splitting changes of statistics, and large ones that span several blocks.
std::vector<Bytes> pieces() {
  std::mt19937 random(7);
  std::vector<Bytes> out;
  out.push_back({});
  out.push_back({42});
  out.push_back(Bytes(100000, 0));
  Bytes text;
  const std::string words[] = {"hull ", "turret ", "armor ", "camo ", "plate ", "bow ", "stern "};
  while (text.size() < 200000) {
    const auto& w = words[random() % 7];
    text.insert(text.end(), w.begin(), w.end());
  }
  out.push_back(text);
  Bytes noise(70000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  out.push_back(noise);
  Bytes mixed;
  for (int part = 0; part < 40; ++part) {
    const std::size_t n = 1000 + random() % 30000;
    for (std::size_t i = 0; i < n; ++i) {
      // Parts cycle through three kinds of statistics: part 0 is random, part 1 repeats 0 to 6,
      // and part 2 steps by 2 modulo 251.
      mixed.push_back(static_cast<std::uint8_t>(part % 3 == 0 ? random() : part % 3 == 1 ? i % 7 : (i * part) % 251));
    }
  }
  out.push_back(mixed);
  for (int k = 1; k < 8; ++k) {
    Bytes small(static_cast<std::size_t>(k * 37));
    for (auto& b : small) b = static_cast<std::uint8_t>(random() % (k * 3));
    out.push_back(small);
  }
  return out;
}

TEST(DeflateJoin, JoinedStreamsInflateToThePiecesInOrder) {
  const auto all = pieces();
  for (const int level : {0, 1, 6, 12}) {
    SCOPED_TRACE("level " + std::to_string(level));
    Bytes joined, expected;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Bytes stream = deflate(all[i], level);
      expected.insert(expected.end(), all[i].begin(), all[i].end());
      // Inflating stops at the first block marked final, so the last stream goes in unchanged to
      // supply that end, while the earlier ones pass through append_joinable.
      if (i + 1 == all.size()) {
        joined.insert(joined.end(), stream.begin(), stream.end());
        continue;
      }
      const auto ends = find_deflate_ends(stream);
      ASSERT_TRUE(ends) << "piece " << i;
      // Together the two checks put the end inside the last byte: a 10-byte stream may end at bits
      // 73 to 80.
      EXPECT_LE(ends->end_bit, stream.size() * 8) << "piece " << i;
      EXPECT_GT(ends->end_bit + 8, stream.size() * 8) << "piece " << i;
      append_joinable(joined, stream, *ends);
    }
    bool complete = false;
    const Bytes inflated = inflate_raw(joined, complete);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(inflated == expected) << inflated.size() << " bytes against " << expected.size();
  }
}

// Each piece alone, joined ahead of a one-byte stream, for every position the end can take in its byte.
TEST(DeflateJoin, EveryEndOffsetJoins) {
  const Bytes tail = deflate({9}, 6);
  std::set<std::size_t> offsets;
  std::mt19937 random(3);
  // Stops once eight different offsets have been seen; the check after the loop fails if 399 sizes
  // were not enough. An end at bit 77 gives offset 5, and 0 means a full last byte.
  for (int n = 1; n < 400 && offsets.size() < 8; ++n) {
    Bytes data(static_cast<std::size_t>(n));
    for (auto& b : data) b = static_cast<std::uint8_t>(random() % 5);
    const Bytes stream = deflate(data, 6);
    const auto ends = find_deflate_ends(stream);
    ASSERT_TRUE(ends) << n;
    offsets.insert(ends->end_bit % 8);
    Bytes joined;
    append_joinable(joined, stream, *ends);
    joined.insert(joined.end(), tail.begin(), tail.end());
    bool complete = false;
    Bytes expected = data;
    expected.push_back(9);
    EXPECT_TRUE(inflate_raw(joined, complete) == expected) << n;
    EXPECT_TRUE(complete) << n;
  }
  EXPECT_EQ(offsets.size(), 8U);
}

TEST(DeflateJoin, RefusesStreamsThatAreCutOrRunOn) {
  Bytes data(50000);
  std::mt19937 random(5);
  for (auto& b : data) b = static_cast<std::uint8_t>(random() % 16);
  const Bytes stream = deflate(data, 6);
  // The intact stream must pass first, so that the refusals below come from the damage alone. In
  // the last case 0x07 is binary 111: the low bit marks a final block and the next two give its
  // type, 3.
  ASSERT_TRUE(find_deflate_ends(stream));
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, stream.size() / 2, stream.size() - 1}) {
    EXPECT_FALSE(find_deflate_ends(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)))) << cut;
  }
  Bytes longer = stream;
  longer.push_back(0);
  EXPECT_FALSE(find_deflate_ends(longer));
  // Block type 3 does not exist.
  EXPECT_FALSE(find_deflate_ends(Bytes{0x07, 0x00}));
}

}  // namespace
